#!/usr/bin/env bash
# Screenshots of the section passport under a virtual X server: a model 0 unit's passport saved
# at commissioning, a baseline recorded, the section's length, top speed and letter changed at
# the detector and its noise raised; the passport compared with the detector, then loaded into
# the Range page as an edit with the lists Apply will change marked and the drift shown. Writes
# docs/passport-compare.png and docs/passport-restore.png. The box's menu is worked from the
# keyboard once its button (at the window's design size) is clicked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

prepare_screenshot_run screenshots-passport

on_virtual_screen <<'SESSION'
start_detector_and_window --dev 0 --reg 1 --senspp 10 --sensmp 11 --sensbp 12 --out 1 --adr 3 \
    --seed 7
sleep 6
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"

# Ctrl+P: the site, then the file in the working folder. xdotool maps each new Cyrillic
# letter to a spare key as it goes, and the first ones can get lost (Latin ones too, once the
# keyboard map has changed): each text is typed twice, the first attempt cleared. The file gets
# a Latin name.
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
type_twice "uchastok-3.passport.ini"
xdotool key Return
sleep 1

# The box's menu: Сохранить, Открыть, Сравнить, В настройки, Записать фон, Длительность фона.
# Its button "Действия" stands under the saved passport's three lines, below the recording box
# (whose "Наблюдение…" row is above it).
menu_item() {
    xdotool mousemove --window "$id" "${ACTIONS_X:-750}" "${ACTIONS_Y:-356}" click 1
    sleep 1
    xdotool key --repeat "$1" --delay 150 Down
}
# A baseline of ten seconds: the first length, then the recording.
menu_item 6
xdotool key Right Return
sleep 1
menu_item 5
xdotool key Return
sleep 13

# The section changes: another length and top speed at the detector, more noise.
echo "changed dist=6 vel_max=0 letter=2 hold=1" >&3
echo "signal-noise 5" >&3
sleep 10

# "Сравнить": the saved passport, still the open one, beside the detector.
menu_item 3
xdotool key Return
sleep 2
import -window root "$docs/passport-compare.png"
xdotool key Escape
sleep 1
menu_item 4
xdotool key Return
sleep 1
import -window root "$docs/passport-restore.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/passport-compare.png $docs/passport-restore.png"
