#!/usr/bin/env bash
# The thresholds chart made end to end: the test that opens a crossing run and an observation
# of the simulated detector's section in the real window (a weakest crawl of 64 %, wind under
# it, an unexplained fall deeper than it) keeps the window's picture in a neutral folder
# ($VELMORA_SHOTS/sample-thresholds, /home/engineer/VelmoraTuner by default), drawn on a virtual
# X server; it becomes docs/thresholds-chart.png ($VELMORA_DOCS instead of docs/ when set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sample=${VELMORA_SHOTS:-/home/engineer/VelmoraTuner}/sample-thresholds
docs=${VELMORA_DOCS:-$root/docs}
cmake --build "$build" --target tst_thresholds_e2e
rm -rf "$sample"
mkdir -p "$sample"
(cd "$sample" && VELMORA_THRESHOLDS_SAMPLE="$sample" TZ=Europe/Moscow QT_QPA_PLATFORM=xcb \
    xvfb-run -a "$build/tests/thresholds/tst_thresholds_e2e" chartProposalAndOnlyF5Sends)
cp "$sample/thresholds-chart.png" "$docs/thresholds-chart.png"
ls "$docs/thresholds-chart.png"
