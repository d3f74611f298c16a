#!/usr/bin/env bash
# Screenshots of the section passport under a virtual X server: the passport saved at
# commissioning, a baseline recorded, the section's length and speed changed at the detector
# and its noise raised; the passport opened beside the detector, then loaded into the Range
# page as an edit with the differing lists marked and the drift shown. Writes
# docs/passport-compare.png and docs/passport-restore.png. Coordinates are those of the window
# at its design size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

prepare_screenshot_run screenshots-passport

on_virtual_screen <<'SESSION'
start_detector_and_window --reg 1 --senspp 10 --sensmp 11 --sensbp 12 --out 1 --adr 3 --seed 7
sleep 6
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"

# Ctrl+P: the site, then the file in the working folder. xdotool maps each new Cyrillic
# letter to a spare key as it goes, and the first ones can get lost: each text is typed twice,
# the first attempt cleared. The file gets a Latin name, which the open dialog is given below.
xdotool key --window "$id" ctrl+p
sleep 2
type_twice() {
    xdotool type --delay 150 "$1"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 300 "$1"
}
type_twice "Склад 2, участок 3"
xdotool key Return
sleep 1
xdotool key ctrl+a
xdotool type "uchastok-3.passport.ini"
xdotool key Return
sleep 1

# A baseline of ten seconds: the length box, then its button.
xdotool mousemove --window "$id" "${SPIN_X:-725}" "${SPIN_Y:-355}" click 1
xdotool key ctrl+a
xdotool type 10
xdotool mousemove --window "$id" "${BASELINE_X:-790}" "${BASELINE_Y:-355}" click 1
sleep 13

# The section changes: another length and top speed at the detector, more noise.
echo "changed dist=6 vel_max=0 hold=1" >&3
echo "signal-noise 5" >&3
sleep 10

# Ctrl+O opens the passport and shows it beside the detector.
xdotool key --window "$id" ctrl+o
sleep 1
xdotool type "uchastok-3.passport.ini"
xdotool key Return
sleep 2
import -window root "$docs/passport-compare.png"
xdotool key Escape
sleep 1
xdotool mousemove --window "$id" "${RESTORE_X:-790}" "${RESTORE_Y:-332}" click 1
sleep 1
import -window root "$docs/passport-restore.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/passport-compare.png $docs/passport-restore.png"
