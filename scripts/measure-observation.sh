#!/usr/bin/env bash
# A day of the simulator's day scenario at the full line rate (124,416,000 frames), written as
# an observation and replayed through the program's receive path with an observation running:
# prints the replay's pace (a day in how many minutes), the observation's disk use per day,
# the peak memory hour by hour, and every disturbance that differs from the scenario's truth.
#
#   scripts/measure-observation.sh [HOURS]     (default 24)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target detector-sim bench_observation_replay_window >/dev/null
"$root/bench/observation-replay.sh" "$build/tools/detector-sim/detector-sim" \
    "$build/bench/bench_observation_replay_window" day "$root/run/measure-observation" \
    --hours "${1:-24}"
