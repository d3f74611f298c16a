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
# OBSERVE=1 an observation runs over the interval ("Наблюдение…" → "Начать наблюдение", 7 days):
# the compact capture, the per-second CSV and the disturbance log are written meanwhile.
# MINIMISED=1 the window is minimised over the interval (a window manager, twm, does it as a
# desktop's would), as a laptop left at a section with its screen off.
# PROFILE=1 records where the window's time goes over the interval (perf, run/measure-cpu/
# perf.data; read it with `perf report -i ...`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$root/run/measure-cpu
seconds=${1:-20}
page=${PAGE:-128}
alarm=${ALARM:-0}
observe=${OBSERVE:-0}
minimised=${MINIMISED:-0}
profile=${PROFILE:-0}
program=$(realpath "${PROGRAM:-$build/src/app/VelmoraTuner}")
. "$root/scripts/lib/window-session.sh"

build_targets VelmoraTuner detector-sim
link=$work/detector
fresh_work_folder "$work" "$link" '[Filter]' 'Select=24' '[Display]' 'SignalDuringAlarm=1'

xvfb-run -a -s "-screen 0 820x455x24" bash -s "$build" "$work" "$link" "$seconds" "$program" \
    "$page" "$alarm" "$observe" "$minimised" "$profile" <<'SESSION'
set -euo pipefail
build=$1 work=$2 link=$3 seconds=$4 program=$5 page=$6 alarm=$7 observe=$8 minimised=$9 profile=${10}

if [ "$minimised" = 1 ]; then
    # No titles or borders: the window keeps the place and size the clicks below expect.
    printf 'NoTitle\nBorderWidth 0\nRandomPlacement\nUsePPosition "on"\n' >"$work/twmrc"
    twm -f "$work/twmrc" &
fi

# Utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Times any thread of a process went to sleep and woke again (its wake-ups).
wakeups() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }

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
if [ "$observe" = 1 ]; then
    read -r wx wy < <(xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=|^Y=/ {print $2}' |
        paste -sd' ')
    # "Наблюдение…" under "Сброс <F8>" in the recording box, its menu's first entry, then
    # "Начать наблюдение" in the dialog.
    xdotool mousemove $((wx + 760)) $((wy + 198)) click 1
    sleep 1
    xdotool key Down Return
    sleep 1
    xdotool key Return
    sleep 2
fi
if [ "$alarm" = 1 ]; then
    echo "alarm on" >&3
    sleep 17
fi
sleep 3 # the page fills with points before the measuring starts
if [ "$minimised" = 1 ]; then
    import -window root "$work/before-minimised.png"
    xdotool windowminimize --sync "$id"
fi

hz=$(getconf CLK_TCK)
start_window=$(cpu_ticks "$window")
start_wakeups=$(wakeups "$window")
start_sim=$(cpu_ticks "$sim")
start_ns=$(date +%s%N)
if [ "$profile" = 1 ]; then
    perf record -q -g -o "$work/perf.data" -p "$window" -- sleep "$seconds" 2>/dev/null
else
    sleep "$seconds"
fi
end_window=$(cpu_ticks "$window")
end_wakeups=$(wakeups "$window")
for task in /proc/"$window"/task/*; do
    echo "  thread $(cat "$task/comm"): $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status") wake-ups since its start"
done
end_sim=$(cpu_ticks "$sim")
end_ns=$(date +%s%N)
import -window root "$work/window.png"
memory=$(awk '/^VmRSS|^VmHWM/ { printf "%s %.1f MiB  ", $1, $2 / 1024 }' "/proc/$window/status")

awk -v w=$((end_window - start_window)) -v s=$((end_sim - start_sim)) -v hz="$hz" \
    -v k=$((end_wakeups - start_wakeups)) \
    -v ns=$((end_ns - start_ns)) 'BEGIN {
        elapsed = ns / 1e9
        printf "VelmoraTuner: %.1f %% of one core over %.1f s, %.0f wake-ups a second\n",
            100 * w / hz / elapsed, elapsed, k / elapsed
        printf "detector-sim: %.1f %% of one core (not counted)\n", 100 * s / hz / elapsed
    }'
echo "VelmoraTuner memory: $memory"
SESSION
echo "measure-cpu: the window at the end of the interval: $work/window.png"
