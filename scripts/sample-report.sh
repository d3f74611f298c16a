#!/usr/bin/env bash
# A sample recording made by the real window under a virtual X server against the detector
# simulator: a noisy signal crossing the thresholds, two alarms and a malfunction. Leaves the
# recording in $VELMORA_SHOTS/sample-report/ (see prepare_screenshot_run), a screenshot of the
# window with the recording box in
# docs/recording-box.png and the report's pages as docs/report-page-<n>.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
. "$root/scripts/lib/window-session.sh"

prepare_screenshot_run sample-report '[Display]' 'SignalDuringAlarm=1'

on_virtual_screen <<'SESSION'
start_detector_and_window --signal-noise 12 --seed 5 --senspp 20 --sensmp 20 --sensbp 20
sleep 8 # identified, the Range page shown
id=$(xdotool search --sync --onlyvisible --pid "$window" | head -n1)
xdotool windowfocus --sync "$id"
xdotool key --window "$id" F6
sleep 10
echo "alarm on" >&3
sleep 4
echo "alarm off" >&3
sleep 10
echo "fault on" >&3
sleep 3
echo "fault off" >&3
sleep 8
echo "alarm on" >&3
sleep 3
echo "alarm off" >&3
sleep 6
import -window root "$docs/recording-box.png"
xdotool key --window "$id" F6
sleep 3
echo "quit" >&3
SESSION

report=$(find "$work" -name '* Отчёт.pdf' | head -n1)
[ -n "$report" ] || { echo "no report in $work" >&2; exit 1; }
rm -f "$docs"/report-page-*.png
pdftoppm -r 90 -png "$report" "$docs/report-page"
# pdftoppm numbers pages with as many digits as the last page needs.
for page in "$docs"/report-page-0*.png; do
    [ -e "$page" ] && mv "$page" "${page/report-page-0/report-page-}"
done
echo "report: $report"
ls "$docs"/report-page-*.png "$docs/recording-box.png"
