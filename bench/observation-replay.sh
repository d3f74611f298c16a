#!/usr/bin/env bash
# A scenario written as an observation by the simulator, replayed through the program's receive
# path with an observation running, and the program's disturbance log judged against the
# scenario's truth (bench_observation_replay_window prints the figures and every row that differs).
#
#   bench/observation-replay.sh SIMULATOR BENCH SCENARIO WORK_FOLDER [simulator options...]
#
# SCENARIO is a scenario file or "day". The work folder is emptied first.
set -euo pipefail
# The bench is a window program without a window: it needs no display.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
sim=$1 bench=$2 scenario=$3 work=$4
shift 4
rm -rf "$work"
mkdir -p "$work/capture"
"$sim" --write-observation "$work/capture" --scenario "$scenario" --seed 7 \
    --start "2026-12-13 22:00:00.000" --saturate "$@" >"$work/simulator.out"
tail -n 2 "$work/simulator.out"
"$bench" "$work/capture" "$work/observation"
