#!/usr/bin/env bash
# The Windows part of CI: the program's Windows build and its check under Wine, run only when
# the cross-built Qt is already in its cache (building Qt takes longer than a CI run should);
# otherwise it says that it skipped them and succeeds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=${VELMORA_WIN_CACHE:-$HOME/.cache/velmora-windows}/qt
for part in qtbase qtserialport qcustomplot; do
    if [ ! -e "$prefix/.velmora-stamp-$part" ]; then
        echo "windows: skipped the Windows build and its check under Wine: no cross-built Qt" \
            "in $prefix (scripts/windows/build-qt.sh makes it once)"
        exit 0
    fi
done
timeout 1800 "$here/build.sh"
timeout 900 "$here/check.sh"
