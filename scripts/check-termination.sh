#!/usr/bin/env bash
# The program ended by a signal in the middle of a recording, as logout, shutdown or Ctrl-C end
# it: the real window on a virtual X server against the simulator, F6 switches the recording on,
# an alarm is recorded, then the signal comes. Passes when the program ends by itself and the
# recording's summary names the "Остановка записи" snapshot and counts the alarm.
#
#   scripts/check-termination.sh [TERM|INT|HUP]     (default TERM)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$root/run/check-termination
signal=${1:-TERM}
. "$root/scripts/lib/window-session.sh"

build_targets VelmoraTuner detector-sim
link=$work/detector
fresh_work_folder "$work" "$link"

xvfb-run -a -s "-screen 0 820x455x24" bash -s "$root" "$build" "$work" "$link" "$signal" \
    <<'SESSION'
set -euo pipefail
root=$1 build=$2 work=$3 link=$4 signal=$5
. "$root/scripts/lib/window-session.sh"
start_detector_and_window
sleep 5 # identification; the Range page becomes the active page
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"
xdotool key --window "$id" F6
sleep 1
echo "alarm on" >&3
sleep 2
echo "alarm off" >&3
sleep 1
kill -"$signal" "$window"
for _ in $(seq 150); do kill -0 "$window" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$window" 2>/dev/null; then
    echo "check-termination: the program is still running 15 s after SIG$signal" >&2
    exit 1
fi
summary=$(find "$work" -name '*Содержание.txt' | head -n1)
[ -n "$summary" ] || { echo "check-termination: no summary" >&2; exit 1; }
text=$(iconv -f WINDOWS-1251 -t UTF-8 "$summary")
printf '%s\n' "$text"
grep -q 'Остановка записи.png' <<<"$text" || { echo "check-termination: no stop snapshot" >&2; exit 1; }
grep -q 'Тревог: 1' <<<"$text" || { echo "check-termination: the alarm is not counted" >&2; exit 1; }
ls "$(dirname "$summary")"
echo "check-termination: SIG$signal ended the recording in order"
SESSION
