#!/usr/bin/env bash
# Paints the program's Windows icon (src/app/install/velmora-tuner.ico) from its emblem, the
# same painting as the Linux icon and the window icon, at the sizes Windows asks for. The .ico
# is kept in the sources because the cross build cannot run the painter; run this after the
# emblem changes (it needs the Linux build, BUILD_DIR or build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target velmora-icon-export >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 20 24 32 40 48 64 128 256)
for side in "${sizes[@]}"; do
    "$build/src/app/velmora-icon-export" "$tmp/$side.png" "$side"
done
pngs=()
for side in "${sizes[@]}"; do pngs+=("$tmp/$side.png"); done
convert "${pngs[@]}" "$root/src/app/install/velmora-tuner.ico"
identify "$root/src/app/install/velmora-tuner.ico" | awk '{print $3}' | tr '\n' ' '
echo
