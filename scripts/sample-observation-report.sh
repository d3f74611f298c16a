#!/usr/bin/env bash
# A day's observation report: the simulator's day scenario at the full line rate written as an
# observation, replayed through the program's receive path with an observation running (every
# row checked against the scenario's truth), each alarm given the cause the truth names, as the
# engineer does in the review, and the report written. Leaves the observation in
# $VELMORA_SHOTS/sample-observation/ and the report's pages as
# docs/observation-report-page-<n>.png.
#
#   scripts/sample-observation-report.sh [HOURS]     (default 24)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=${VELMORA_SHOTS:-/home/engineer/VelmoraTuner}/sample-observation
docs=${VELMORA_DOCS:-$root/docs}
cmake --build "$build" --target detector-sim bench_observation_replay_window >/dev/null
rm -rf "$work"
mkdir -p "$work/capture"
"$build/tools/detector-sim/detector-sim" --write-observation "$work/capture" --scenario day \
    --seed 7 --start "2026-12-13 22:00:00.000" --saturate --hours "${1:-24}" >/dev/null 2>&1
cd "$work"
QT_QPA_PLATFORM=offscreen "$build/bench/bench_observation_replay_window" capture observation \
    --report | tee replay.txt
report=$(sed -n 's/^report: //p' replay.txt)
rm -f "$docs"/observation-report-page-*.png
pdftoppm -r 80 -png "$report" "$docs/observation-report-page"
ls "$docs"/observation-report-page-*.png
