#!/usr/bin/env bash
# The pictures of the user's guide (docs/guide/images), all taken from the real program against
# the detector simulator under a virtual X server, in neutral working folders below
# $VELMORA_SHOTS (/home/engineer/VelmoraTuner by default):
#   - the pictures the project's other scripts take (recording and report, Apply status,
#     passport, crossing test and protocol, observation, its review and report, the thresholds
#     chart), made into a scratch folder and copied under the guide's names, so that those
#     scripts stay the one place that knows how to take them;
#   - its own: the window before a detector answers and its port list, the Range, alignment and
#     properties pages, the oscillogram through an alarm, the crossing test's plan, and the
#     recording of the report's run played by the program itself;
#   - the guide as the program shows it (F12 before a detector, F12 in the crossing test), into
#     $VELMORA_SHOTS/screenshots-guide/guide-*.png and docs/guide-*.png.
# Run it again after a change of the window so that the guide shows the program as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
shots=${VELMORA_SHOTS:-/home/engineer/VelmoraTuner}
images=$root/docs/guide/images
. "$root/scripts/lib/window-session.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$images"

# --- The other scripts' pictures -----------------------------------------------------------
export VELMORA_SHOTS=$shots
VELMORA_DOCS=$scratch "$root/scripts/sample-report.sh"
VELMORA_DOCS=$scratch "$root/scripts/screenshots-apply-status.sh"
VELMORA_DOCS=$scratch "$root/scripts/screenshots-passport.sh"
VELMORA_DOCS=$scratch "$root/scripts/sample-protocol.sh"
VELMORA_DOCS=$scratch "$root/scripts/screenshots-observation.sh"
VELMORA_DOCS=$scratch "$root/scripts/screenshots-review.sh"
VELMORA_DOCS=$scratch "$root/scripts/sample-thresholds.sh"
while read -r from to; do
    cp "$scratch/$from" "$images/$to"
done <<'PICTURES'
recording-box.png recording-box.png
report-page-1.png report-page-1.png
range-awaiting-confirmation.png range-awaiting.png
range-not-accepted.png range-not-accepted.png
passport-compare.png passport-compare.png
passport-restore.png passport-restore.png
crossing-window.png crossing-run.png
protocol-page-1.png protocol-page-1.png
observation-menu.png observation-menu.png
observation-dialog.png observation-dialog.png
observation-box.png observation-box.png
observation-review.png observation-review.png
observation-report-page-1.png observation-report-page-1.png
thresholds-chart.png thresholds-chart.png
PICTURES

# --- The window, the crossing test and the guide ---------------------------------------------
# A screen larger than the window: the crossing test's window and the guide's are larger
# than the main window. Pictures of the main window are cut from the screen where it stands,
# so that a list dropped down over it is in them.
VELMORA_DOCS=$images prepare_screenshot_run screenshots-guide '[Display]' 'SignalDuringAlarm=1'
guide_shots=$work
on_virtual_screen 1024x768 <<'SESSION'
shot() { # window, file: the window with whatever stands over it
    eval "$(xdotool getwindowgeometry --shell "$1")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$2"
}
guide_window() {
    xdotool search --sync --onlyvisible --name 'Руководство пользователя' | head -n1
}

# No detector yet: the port is missing, the reason is under the list. F12 opens the guide at
# connecting a detector.
cd "$work"
"$build/src/app/VelmoraTuner" &
window=$!
trap 'kill $window ${sim:-} 2>/dev/null || true' EXIT
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
sleep 3
shot "$id" "$docs/start.png"
xdotool windowfocus --sync "$id"
xdotool key F12
sleep 2
guide=$(guide_window)
import -window "$guide" "$work/guide-connection.png"
xdotool windowmove "$guide" 2000 2000 # out of the way; F12 brings it up again

# The detector comes: the program finds it by itself.
mkfifo "$work/sim.in"
"$build/tools/detector-sim/detector-sim" --link "$link" --quiet --senspp 23 --sensmp 23 \
    --sensbp 23 --signal-noise 10 --seed 7 <"$work/sim.in" >"$work/detector-sim.out" &
sim=$!
exec 3>"$work/sim.in"
sleep 7
shot "$id" "$docs/range.png"

eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove $((X + 75)) $((Y + 253)) click 1 # the port list
sleep 1
shot "$id" "$docs/port-list.png"
xdotool key Escape
sleep 4

xdotool windowfocus --sync "$id"
xdotool key F2
sleep 6
shot "$id" "$docs/alignment.png"
xdotool key F3
sleep 3

echo "alarm on" >&3
sleep 4
shot "$id" "$docs/oscillogram-alarm.png"
echo "alarm off" >&3
sleep 3

# The crossing test's plan; F12 there opens the guide at the crossing test.
xdotool key F11
sleep 2
crossing=$(xdotool search --sync --onlyvisible --name '^Проверка участка$' | head -n1)
xdotool windowmove "$crossing" 20 20
sleep 1
import -window "$crossing" "$docs/crossing-plan.png"
xdotool windowfocus --sync "$crossing"
xdotool key F12
sleep 2
xdotool windowmove "$guide" 40 30
sleep 1
import -window "$guide" "$work/guide-crossing.png"
xdotool windowmove "$guide" 2000 2000
xdotool windowmove "$crossing" 2000 2000

# The developer code (src/window/AccessCodes.h) opens the properties page.
xdotool windowraise "$id"
xdotool windowfocus --sync "$id"
xdotool key F10
sleep 1
xdotool type 582
xdotool key Return
sleep 2
shot "$id" "$docs/properties.png"
echo "quit" >&3
SESSION

# --- The report's recording played by the program itself -------------------------------------
capture=$(find "$shots/sample-report" -name '* Кадры.txt' | head -n1)
[ -n "$capture" ] || {
    echo "screenshots-guide: no recording in $shots/sample-report" >&2
    exit 1
}
replay=$shots/screenshots-guide-replay
rm -rf "$replay"
mkdir -p "$replay"
cp "$capture" "$replay/"
work=$replay
on_virtual_screen 1024x768 <<SESSION
cd "$replay"
"$build/src/app/VelmoraTuner" --replay "$(basename "$capture")" --replay-speed 2 &
window=\$!
trap 'kill \$window 2>/dev/null || true' EXIT
id=\$(xdotool search --sync --onlyvisible --pid "\$window" | head -n1)
# Taller than its design size: the lines under the port list that say what plays need the room
# the oscillogram's group takes at 455 pixels.
xdotool windowsize "\$id" 900 560
sleep 12
eval "\$(xdotool getwindowgeometry --shell "\$id")"
import -window root -crop "\${WIDTH}x\${HEIGHT}+\${X}+\${Y}" +repage "$images/replay.png"
SESSION

cp "$guide_shots/guide-connection.png" "$root/docs/guide-connection.png"
cp "$guide_shots/guide-crossing.png" "$root/docs/guide-crossing.png"
echo "screenshots-guide: $(find "$images" -name '*.png' | wc -l) pictures in $images;" \
    "the guide as shown: $guide_shots/guide-connection.png $guide_shots/guide-crossing.png"
