#!/usr/bin/env bash
# Builds the .deb of the build tree $1 in the scratch folder $2, unpacks it into a root there
# and checks the installed program: its files, its dependencies, its libraries, its start and
# its user's guide (every file of the guide's source folder $3, opened by the installed program).
set -euo pipefail
build=$1
scratch=$2
guide_source=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root" "$scratch/work"
# CPack installs the built tree; the program and its icon must be built already.
for f in "$build/src/app/VelmoraTuner" "$build/src/app/velmora-tuner.png"; do
    [ -e "$f" ] || fail "$f is not built"
done
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $scratch/out"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Control data: Debian runtime packages only.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqcustomplot2.1-qt6 \
    qt6-translations-l10n libc6 libstdc++6; do
    grep -Fqx "$p" <<<"$depends_names" || fail "Depends lacks $p"
done
[ "$(dpkg-deb -f "$deb" Package)" = velmora-tuner ] || fail "package name"
dpkg-deb -f "$deb" Version | grep -q . || fail "no version"

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
for f in usr/bin/VelmoraTuner \
    usr/share/applications/velmora-tuner.desktop \
    usr/share/icons/hicolor/256x256/apps/velmora-tuner.png \
    usr/share/doc/velmora-tuner/README.md \
    usr/share/doc/velmora-tuner/LICENSE \
    usr/share/doc/velmora-tuner/CHANGELOG.md; do
    [ -s "$root/$f" ] || fail "$f missing or empty in the package"
done
[ -x "$root/usr/bin/VelmoraTuner" ] || fail "program not executable"
# The user's guide: every chapter and picture, as in the source.
guide=$root/usr/share/doc/velmora-tuner/guide
[ -s "$guide/index.md" ] || fail "the user's guide is not in the package"
guide_files() { (cd "$1" && find . -type f | LC_ALL=C sort); }
[ "$(guide_files "$guide_source")" = "$(guide_files "$guide")" ] || {
    diff <(guide_files "$guide_source") <(guide_files "$guide") >&2 || true
    fail "the package's guide differs from docs/guide"
}
echo "guide: $(guide_files "$guide" | wc -l) files in /usr/share/doc/velmora-tuner/guide"
file_type=$(head -c 8 "$root/usr/share/icons/hicolor/256x256/apps/velmora-tuner.png" | od -An -tx1 | tr -d ' \n')
[ "$file_type" = 89504e470d0a1a0a ] || fail "icon is not a PNG"
desktop=$root/usr/share/applications/velmora-tuner.desktop
grep -qx 'Exec=VelmoraTuner' "$desktop" || fail "desktop entry does not start the program"
grep -qx 'Icon=velmora-tuner' "$desktop" || fail "desktop entry does not name the icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry invalid"
fi

# Every library the installed program links is found.
missing=$(ldd "$root/usr/bin/VelmoraTuner" | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not found: $missing"

# The installed program starts: with an existing log file it writes its start-up lines once
# its window is built, and it is still running afterwards. Started with --guide it opens its
# guide as F12 does, at connecting a detector, every picture loaded.
work=$scratch/work
: >"$work/VelmoraTuner.log"
printf '[Connection]\nComPort=1\n[Ports]\nCOM1=%s\n' "$work/no-such-device" >"$work/VelmoraTuner.ini"
started_at=$(date +%s)
(cd "$work" && exec env QT_QPA_PLATFORM=offscreen "$root/usr/bin/VelmoraTuner" --guide >"$scratch/program.out" 2>&1) &
program=$!
started=
for _ in $(seq 300); do
    if grep -q 'COM1' "$work/VelmoraTuner.log" && grep -q 'Guide: ' "$work/VelmoraTuner.log"; then
        started=1
        break
    fi
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
alive=
kill -0 "$program" 2>/dev/null && alive=1
# SIGTERM (logout, shutdown) ends it through the window's own close, with exit status 0.
kill -TERM "$program" 2>/dev/null || true
status=0
wait "$program" 2>/dev/null || status=$?
if [ -z "$started" ] || [ -z "$alive" ]; then
    cat "$scratch/program.out" "$work/VelmoraTuner.log" >&2
    fail "the installed program did not start and keep running"
fi
[ "$status" -eq 0 ] || fail "the installed program ended by SIGTERM with status $status"
shown=$(grep -a 'Guide: ' "$work/VelmoraTuner.log")
[[ $shown =~ Guide:\ shown\ "$guide/connection.md",\ images:\ [1-9][0-9]*,\ missing:\ 0$ ]] ||
    fail "the installed program did not show its guide with every picture: $shown"

# The log's first line carries the local time and the date of the start (in the locale's short
# form) as a person reads them: "09:05:03.007  09.12.2025 VelmoraTuner v1.56.0.0" or, in the C
# locale, "09:05:03.007  9 Dec 2025 VelmoraTuner ...".
first_line=$(head -n1 "$work/VelmoraTuner.log")
log_time=${first_line%%  *}
log_date=${first_line#*  }
log_date=${log_date% VelmoraTuner *}
if [[ $log_date =~ ^([0-9]{2})\.([0-9]{2})\.([0-9]{4})$ ]]; then
    log_date="${BASH_REMATCH[3]}-${BASH_REMATCH[2]}-${BASH_REMATCH[1]}"
fi
log_at=$(date -d "$log_date ${log_time%.*}" +%s 2>/dev/null) ||
    fail "the log's first line has no time and date: $first_line"
now=$(date +%s)
[ "$log_at" -ge $((started_at - 1)) ] && [ "$log_at" -le "$now" ] ||
    fail "the log's first line says $first_line, the program was started at $(date -d "@$started_at" '+%d.%m.%Y %H:%M:%S')"

echo "installed program started; its log:"
sed 's/^/    /' "$work/VelmoraTuner.log"
echo "PASS"
