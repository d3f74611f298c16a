#!/usr/bin/env bash
# Cross-builds VelmoraTuner.exe against the Qt that build-qt.sh left in the cache and lays out
# what a Windows user gets:
#   build-windows/dist/VelmoraTuner-<version>/        the portable folder (program, the Qt and
#                                                      MinGW DLLs it imports, plugins, Qt's
#                                                      Russian texts, the user's guide in
#                                                      guide\, README, licence)
#   build-windows/dist/VelmoraTuner-<version>-windows-x64.zip
#   build-windows/dist/VelmoraTuner-<version>-setup.exe   the installer
#
#   VELMORA_WIN_CACHE   the cache folder of build-qt.sh (default ~/.cache/velmora-windows)
#   WIN_BUILD_DIR       the build folder (default build-windows in the checkout)
#   VELMORA_WIN_JOBS    parallel compile jobs (default: the number of cores)
# Extra arguments go to CMake's configure step (e.g. -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${VELMORA_WIN_CACHE:-$HOME/.cache/velmora-windows}
prefix=$cache/qt
build=${WIN_BUILD_DIR:-$repo/build-windows}
jobs=${VELMORA_WIN_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
start=$(date +%s)

for part in qtbase qtserialport qcustomplot; do
    [ -e "$prefix/.velmora-stamp-$part" ] || {
        echo "build: Qt for Windows is not in $prefix yet; run scripts/windows/build-qt.sh first" >&2
        exit 1
    }
done
"$here/setup.sh"

version=$(sed -n 's/^project(VelmoraTuner VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
name=VelmoraTuner-$version

# SimpleIni is one header; the cross build finds it through a pkg-config file of its own.
mkdir -p "$prefix/include/simpleini" "$prefix/lib/pkgconfig"
cp /usr/include/SimpleIni.h "$prefix/include/simpleini/"
cat >"$prefix/lib/pkgconfig/simpleini.pc" <<PC
Name: simpleini
Description: C++ library for INI-style configuration files (header only)
Version: $(pkg-config --modversion simpleini 2>/dev/null || echo 4.19)
Cflags: -I$prefix/include/simpleini
PC

mkdir -p "$build"
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH='' \
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_HAVE_PTY=0 \
    "$@" >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
}
cmake --build "$build" --parallel "$jobs" --target VelmoraTuner
echo "build: VelmoraTuner.exe built ($(($(date +%s) - start)) s)"

dist=$build/dist
folder=$dist/$name
rm -rf "$dist" && mkdir -p "$folder"

# Where the DLLs come from: the cross-built Qt and QCustomPlot, then MinGW's runtime.
gcc_dir=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
search=("$prefix/bin" "$prefix/lib" "$gcc_dir" "/usr/$triple/lib")
find_dll() {
    local dir
    for dir in "${search[@]}"; do
        [ -e "$dir/$1" ] && {
            echo "$dir/$1"
            return
        }
    done
    return 0 # Windows' own DLLs are found nowhere here
}
imports() { $triple-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

# Copies a binary and, following the import tables, every DLL it needs that is not Windows'
# own (those are found nowhere here).
declare -A copied=()
deploy() { # source, destination folder
    local src=$1 dest=$2 dll path
    $triple-strip --strip-unneeded -o "$dest/$(basename "$src")" "$src"
    for dll in $(imports "$src"); do
        [ -n "${copied[${dll,,}]:-}" ] && continue
        path=$(find_dll "$dll")
        [ -n "$path" ] || continue
        copied[${dll,,}]=1
        deploy "$path" "$folder"
    done
}
deploy "$build/src/app/VelmoraTuner.exe" "$folder"
# Plugins are loaded, not imported: the platform integration and the native style.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    mkdir -p "$folder/$(dirname "$plugin")"
    deploy "$prefix/plugins/$plugin" "$folder/$(dirname "$plugin")"
done
mkdir -p "$folder/translations"
for qm in qtbase_ru.qm qtserialport_ru.qm; do
    cp "/usr/share/qt6/translations/$qm" "$folder/translations/"
done
cp "$repo/README.md" "$repo/CHANGELOG.md" "$folder/"
cp "$repo/LICENSE" "$folder/LICENSE.txt"
# The user's guide beside the program, where it looks for it (F12, "Справка" on "О нас").
cp -r "$repo/docs/guide" "$folder/guide"

(cd "$dist" && rm -f "$name-windows-x64.zip" && zip -qr9 "$name-windows-x64.zip" "$name")

makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DSOURCE_DIR="$folder" -DOUT_FILE="$dist/$name-setup.exe" \
    -DICON_FILE="$repo/src/app/install/velmora-tuner.ico" -DLICENSE_FILE="$repo/LICENSE" \
    "$here/installer.nsi"

echo "build: $(du -sh "$folder" | cut -f1) in $folder"
ls -l "$dist"/*.zip "$dist"/*.exe | awk '{print "build: " $5 " bytes " $9}'
echo "build: done in $(($(date +%s) - start)) s"
