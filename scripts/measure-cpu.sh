#!/usr/bin/env bash
# CPU share of the whole program while the simulated detector saturates the line (1440 frames
# a second at 57600 baud) and the Range page plots at its highest rate: plotting rate 200
# points per second (Filter/Select = 24, the entry "200") and a page of 128 s (Ctrl+Q three
# times), so every Signal message becomes a point and the page holds 2444 of them.
# The window runs on a virtual X server at its design size. Prints the program's CPU time over
# the measuring interval as a share of one core, and its memory after the interval of saturated
# line (resident now and at its highest).
#
#   scripts/measure-cpu.sh [SECONDS]     (default 20)
#
# PROGRAM=<path> measures another build of the window instead of build/src/app/VelmoraTuner.
# PAGE=128 (default) the Range page of 128 s; PAGE=1 the Range page of 1 s (Ctrl+W four times);
# PAGE=alignment the alignment page (F2: the detector goes into alignment mode).
# PAGE=16 the Range page as it opens, 16 s.
# ALARM=1 the detector is in alarm from 20 s before the interval to its end, the signal shown
# during the alarm: a bar under every point (a crossing test); a 16-s page then shows the alarm
# only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$root/run/measure-cpu
seconds=${1:-20}
page=${PAGE:-128}
alarm=${ALARM:-0}
program=$(realpath "${PROGRAM:-$build/src/app/VelmoraTuner}")
. "$root/scripts/lib/window-session.sh"

build_targets VelmoraTuner detector-sim
link=$work/detector
fresh_work_folder "$work" "$link" '[Filter]' 'Select=24' '[Display]' 'SignalDuringAlarm=1'

xvfb-run -a -s "-screen 0 820x455x24" bash -s "$build" "$work" "$link" "$seconds" "$program" \
    "$page" "$alarm" <<'SESSION'
set -euo pipefail
build=$1 work=$2 link=$3 seconds=$4 program=$5 page=$6 alarm=$7

# Utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The simulator's console: "alarm on" is written to it when ALARM=1.
mkfifo "$work/sim.in"
"$build/tools/detector-sim/detector-sim" --link "$link" --quiet --saturate \
    <"$work/sim.in" >"$work/detector-sim.out" &
sim=$!
exec 3>"$work/sim.in"
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

cd "$work"
"$program" &
window=$!
trap 'kill $window $sim 2>/dev/null || true' EXIT
sleep 5 # identification; the Range page becomes the active page
kill -0 "$window" 2>/dev/null || { echo "measure-cpu: $program did not start" >&2; exit 1; }

id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"
case $page in
16) keys=() ;;
128) keys=(ctrl+q ctrl+q ctrl+q) ;;
1) keys=(ctrl+w ctrl+w ctrl+w ctrl+w) ;;
alignment) keys=(F2) ;;
*) echo "measure-cpu: PAGE must be 16, 128, 1 or alignment" >&2; exit 2 ;;
esac
for key in ${keys[@]+"${keys[@]}"}; do
    xdotool key --window "$id" "$key"
    sleep 0.3
done
if [ "$alarm" = 1 ]; then
    echo "alarm on" >&3
    sleep 17
fi
sleep 3 # the page fills with points before the measuring starts

hz=$(getconf CLK_TCK)
start_window=$(cpu_ticks "$window")
start_sim=$(cpu_ticks "$sim")
start_ns=$(date +%s%N)
sleep "$seconds"
end_window=$(cpu_ticks "$window")
end_sim=$(cpu_ticks "$sim")
end_ns=$(date +%s%N)
import -window root "$work/window.png"
memory=$(awk '/^VmRSS|^VmHWM/ { printf "%s %.1f MiB  ", $1, $2 / 1024 }' "/proc/$window/status")

awk -v w=$((end_window - start_window)) -v s=$((end_sim - start_sim)) -v hz="$hz" \
    -v ns=$((end_ns - start_ns)) 'BEGIN {
        elapsed = ns / 1e9
        printf "VelmoraTuner: %.1f %% of one core over %.1f s\n", 100 * w / hz / elapsed, elapsed
        printf "detector-sim: %.1f %% of one core (not counted)\n", 100 * s / hz / elapsed
    }'
echo "VelmoraTuner memory: $memory"
SESSION
echo "measure-cpu: the window at the end of the interval: $work/window.png"
