#!/usr/bin/env bash
# The protocol of a crossing test made end to end: the test that runs a plan of 30 crossings
# through the real window against the detector simulator (with a section passport open, one
# crossing voided with Del, one cut short by a pause of the link and nine misses) keeps its
# window picture and its protocol in a neutral folder ($VELMORA_SHOTS/sample-protocol,
# /home/engineer/VelmoraTuner by default); they become docs/crossing-window.png and
# docs/protocol-page-<n>.png, one picture per page ($VELMORA_DOCS instead of docs/ when set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sample=${VELMORA_SHOTS:-/home/engineer/VelmoraTuner}/sample-protocol
docs=${VELMORA_DOCS:-$root/docs}
cmake --build "$build" --target tst_crossing_e2e
rm -rf "$sample"
mkdir -p "$sample"
(cd "$sample" && VELMORA_PROTOCOL_SAMPLE="$sample" TZ=Europe/Moscow QT_QPA_PLATFORM=offscreen \
    "$build/tests/crossing/tst_crossing_e2e" planOfThirtyCrossingsRunsToItsProtocol)
cp "$sample/crossing-window.png" "$docs/crossing-window.png"
rm -f "$docs"/protocol-page-*.png
pdftoppm -r 80 -png "$sample/protocol.pdf" "$sample/page"
for page in "$sample"/page-*.png; do
    n=${page##*-}
    cp "$page" "$docs/protocol-page-$((10#${n%.png})).png"
done
ls "$docs"/crossing-window.png "$docs"/protocol-page-*.png
echo "protocol: $sample/protocol.pdf"
