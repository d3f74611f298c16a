#!/usr/bin/env bash
# Screenshots of the Range page's Apply group under a virtual X server: a threshold change the
# detector has not yet confirmed, and the same change after five complete cycles without
# confirmation. The simulator refuses threshold commands (code 1) and sends one telemetry cycle
# about every 1.5 s. Writes docs/range-awaiting-confirmation.png and docs/range-not-accepted.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

prepare_screenshot_run screenshots-apply

on_virtual_screen <<'SESSION'
# Special method 1 (thresholds chosen one by one), threshold commands refused.
start_detector_and_window --reg 1 --senspp 23 --sensmp 23 --sensbp 23 --refuse 1 \
    --signals-per-cycle-frame 20 --seed 7
sleep 6
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"
# The БП list (its place in the strip at the window's design size): one step down, then F5.
xdotool mousemove --window "$id" "${BP_X:-540}" "${BP_Y:-78}" click 1
sleep 0.5
xdotool key Down Return
sleep 0.3
xdotool key --window "$id" F5
sleep 0.4
import -window root "$docs/range-awaiting-confirmation.png"
sleep 12
import -window root "$docs/range-not-accepted.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/range-awaiting-confirmation.png $docs/range-not-accepted.png"
