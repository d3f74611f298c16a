#!/usr/bin/env bash
# The recording box during an observation, with the real window and the simulator saturating
# the line: docs/observation-box.png (and the dialog that starts it,
# docs/observation-dialog.png).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

prepare_screenshot_run observation

on_virtual_screen <<'SESSION'
start_detector_and_window --senspp 23 --sensmp 23 --sensbp 23 --saturate --seed 7
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
sleep 4
xdotool windowfocus --sync "$id"
xdotool key --window "$id" F3
sleep 1
read -r wx wy < <(xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=|^Y=/ {print $2}' | paste -sd' ')
# "Наблюдение…" under "Сброс <F8>" in the recording box.
xdotool mousemove $((wx + 760)) $((wy + 198)) click 1
sleep 2
import -window root "$docs/observation-dialog.png"
xdotool key Return
sleep 3
echo "alarm on" >&3
sleep 2
echo "alarm off" >&3
sleep 6
import -window root "$docs/observation-box.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/observation-dialog.png $docs/observation-box.png"
