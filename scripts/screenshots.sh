#!/usr/bin/env bash
# Screenshots of the real window under a virtual X server, for the README: before a detector
# answers, its port list dropped down and the "Другой порт…" dialog (Qt's own dialog, in
# Russian), after identification on the Range page, and on the alignment page. The simulator
# serves the detector on a pseudo-terminal as in the demo. Writes docs/window-*.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

prepare_screenshot_run screenshots

# The screen is the window's design size, so the window fills it exactly.
on_virtual_screen <<'SESSION'
start_detector_and_window --senspp 23 --sensmp 23 --sensbp 23 --no-stream --seed 7
sleep 3
import -window root "$docs/window-before-connection.png"

# The port list dropped down, then its last entry: Qt's input dialog, in Russian.
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"
port_list=$(xdotool getwindowgeometry --shell "$id" | awk -F= '/^X=|^Y=/ {print $2}' | paste -sd' ')
read -r wx wy <<<"$port_list"
xdotool mousemove $((wx + 75)) $((wy + 253)) click 1
sleep 1
import -window root "$docs/port-list.png"
xdotool key End Return
sleep 1
import -window root "$docs/qt-dialog-russian.png"
xdotool key Escape
sleep 1

echo "stream on" >&3
sleep 5
import -window root "$docs/window-range.png"

xdotool windowfocus --sync "$id"
xdotool key --window "$id" F2
sleep 5
import -window root "$docs/window-alignment.png"

# The developer code (src/window/AccessCodes.h) opens the properties page.
xdotool key --window "$id" F3
sleep 1
xdotool key --window "$id" F10
sleep 1
xdotool type 582 # the modal dialog has the focus
xdotool key Return
sleep 2
import -window root "$docs/window-properties.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/window-before-connection.png $docs/port-list.png" \
    "$docs/qt-dialog-russian.png $docs/window-range.png" \
    "$docs/window-alignment.png $docs/window-properties.png"
