#!/usr/bin/env bash
# The recording box during an observation, with the real window and the simulator saturating
# the line: docs/observation-box.png (and the menu and the dialog that start it,
# docs/observation-menu.png and docs/observation-dialog.png).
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
# "Наблюдение…" under "Сброс <F8>" in the recording box, then the first entry of its menu,
# "Начать наблюдение…".
xdotool mousemove $((wx + 745)) $((wy + 195)) click 1
sleep 1
import -window root "$docs/observation-menu.png"
xdotool mousemove $((wx + 725)) $((wy + 216)) click 1
sleep 2
import -window root "$docs/observation-dialog.png"
xdotool key Return
sleep 3
echo "alarm on" >&3
sleep 2
echo "alarm off" >&3
# The days the disk lasts come once the observation has run 10 s and the disk was looked at.
sleep 16
import -window root "$docs/observation-box.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/observation-menu.png $docs/observation-dialog.png $docs/observation-box.png"
