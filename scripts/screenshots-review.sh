#!/usr/bin/env bash
# The review of an observation: the day scripts/sample-observation-report.sh makes (the
# simulator's day scenario at the full line rate, replayed through the program's receive path
# with an observation running, each alarm given the cause the scenario's truth names, the report
# written; its pages as docs/observation-report-page-<n>.png), opened in the real window's
# "Обзор наблюдения" under a virtual X server. Writes docs/observation-review.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

"$root/scripts/sample-observation-report.sh"
day=${VELMORA_SHOTS:-/home/engineer/VelmoraTuner}/sample-observation
journal=$(find "$day/observation" -name '* Журнал наблюдения.txt' | head -n1)
[ -n "$journal" ] || { echo "no observation in $day/observation" >&2; exit 1; }

prepare_screenshot_run screenshots-review
# "Наблюдение…" → "Обзор наблюдения…" asks for the journal, since this run of the program has
# made no observation. Its path is typed into the file dialog's name; xdotool maps each new
# Cyrillic letter to a spare key as it goes and may lose the first ones, so the path is typed
# twice, the first attempt cleared.
on_virtual_screen 1024x768 <<SESSION
start_detector_and_window --senspp 23 --sensmp 23 --sensbp 23 --seed 7
id=\$(xdotool search --sync --onlyvisible --pid "\$window" | head -n1)
sleep 6
xdotool windowfocus --sync "\$id"
xdotool key --window "\$id" F3
sleep 1
eval "\$(xdotool getwindowgeometry --shell "\$id")"
xdotool mousemove \$((X + 745)) \$((Y + 195)) click 1
sleep 1
xdotool mousemove \$((X + 725)) \$((Y + 237)) click 1
sleep 2
xdotool type --delay 150 "$journal"
xdotool key ctrl+a BackSpace
xdotool type --delay 300 "$journal"
xdotool key Return
sleep 3
review=\$(xdotool search --sync --onlyvisible --name '^Обзор наблюдения —' | head -n1)
xdotool windowmove "\$review" 0 0
sleep 1
# "Только тревоги", then the second alarm (wind at night) with its plot and cause.
xdotool mousemove 18 102 click 1
sleep 1
xdotool mousemove 60 181 click 1
sleep 2
import -window "\$review" "\$docs/observation-review.png"
echo "quit" >&3
SESSION
echo "screenshots: $docs/observation-review.png"
