#!/usr/bin/env bash
# Builds, once, what the Windows build of the program links against: a minimal Qt 6.4.2 for
# x86_64-w64-mingw32 (Core, Gui, Widgets, PrintSupport, SerialPort, the windows platform
# plugin and the Vista style) and QCustomPlot against it. Everything goes into a cache folder
# outside the checkout; a second run finds the finished parts there and returns at once.
#
#   VELMORA_WIN_CACHE   the cache folder (default ~/.cache/velmora-windows)
#   VELMORA_WIN_JOBS    parallel compile jobs (default 2)
#   VELMORA_QTSERIALPORT_SRC
#                       a tarball or folder with Qt Serial Port 6.4.2's sources, for a machine
#                       that cannot fetch them itself (Debian does not serve that source
#                       package; the fallback is the module's public repository at v6.4.2)
#
# Layout of the cache:  src/ (sources), build/ (build trees, removable), qt/ (the prefix the
# program's build uses), qt/.velmora-stamp-* (which parts are finished).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${VELMORA_WIN_CACHE:-$HOME/.cache/velmora-windows}
jobs=${VELMORA_WIN_JOBS:-2}
qt_version=6.4.2
prefix=$cache/qt
# A copy in the cache: Qt records its path, and the cache outlives the checkout.
toolchain=$cache/mingw-w64-x86_64.cmake
start=$(date +%s)

"$here/setup.sh"
mkdir -p "$cache/src" "$cache/build" "$prefix"
cp "$repo/cmake/windows/mingw-w64-x86_64.cmake" "$toolchain"

stamp() { [ -e "$prefix/.velmora-stamp-$1" ]; }
mark() { date -u +%FT%TZ >"$prefix/.velmora-stamp-$1"; }
elapsed() { echo "$(($(date +%s) - start)) s"; }

# Qt's own configure reads the cross toolchain and, for moc, rcc, uic and the other host
# tools, Debian's Qt of the same release.
host_qt_args=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

fetch_qtbase() {
    local dir
    dir=$(find "$cache/src" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n1)
    if [ -z "$dir" ]; then
        (cd "$cache/src" && apt-get source -q qt6-base >/dev/null 2>&1)
        dir=$(find "$cache/src" -maxdepth 1 -type d -name "qt6-base-$qt_version*" | head -n1)
    fi
    [ -n "$dir" ] || {
        echo "build-qt: the sources of qt6-base $qt_version could not be fetched" >&2
        exit 1
    }
    echo "$dir"
}

fetch_qtserialport() {
    local dir=$cache/src/qtserialport-$qt_version
    [ -e "$dir/CMakeLists.txt" ] && {
        echo "$dir"
        return
    }
    rm -rf "$dir" && mkdir -p "$dir"
    local given=${VELMORA_QTSERIALPORT_SRC:-}
    [ -z "$given" ] && [ -e "$cache/src/qtserialport-$qt_version.tar.gz" ] &&
        given=$cache/src/qtserialport-$qt_version.tar.gz
    if [ -n "$given" ] && [ -d "$given" ]; then
        cp -a "$given/." "$dir/"
    elif [ -n "$given" ]; then
        tar -xf "$given" -C "$dir" --strip-components=1
    elif (cd "$cache/src" && apt-get source -q qt6-serialport >/dev/null 2>&1); then
        rm -rf "$dir"
        mv "$(find "$cache/src" -maxdepth 1 -type d -name "qt6-serialport-$qt_version*" | head -n1)" "$dir"
    elif git clone -q --depth 1 --branch "v$qt_version" https://github.com/qt/qtserialport.git "$dir.git"; then
        rm -rf "$dir" && mv "$dir.git" "$dir"
    fi
    [ -e "$dir/CMakeLists.txt" ] || {
        echo "build-qt: no sources of Qt Serial Port $qt_version: Debian does not serve them and" \
            "github.com could not be reached; give a tarball of tag v$qt_version in" \
            "VELMORA_QTSERIALPORT_SRC" >&2
        exit 1
    }
    echo "$dir"
}

fetch_qcustomplot() {
    local dir
    dir=$(find "$cache/src" -maxdepth 1 -type d -name 'qcustomplot-*' | head -n1)
    if [ -z "$dir" ]; then
        (cd "$cache/src" && apt-get source -q qcustomplot >/dev/null)
        dir=$(find "$cache/src" -maxdepth 1 -type d -name 'qcustomplot-*' | head -n1)
    fi
    echo "$dir"
}

if ! stamp qtbase; then
    src=$(fetch_qtbase)
    echo "build-qt: qtbase from $(basename "$src") ($(elapsed))"
    # The +dfsg source lacks src/3rdparty/wintab and src/3rdparty/sqlite, hence no tablet
    # events and no SQL. OpenGL is left out entirely (INPUT_opengl=no, which also drops
    # "dynamic OpenGL"); Direct2D stays: Qt6PrintSupport needs its font engine.
    cmake -S "$src" -B "$cache/build/qtbase" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release "${host_qt_args[@]}" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
        -DFEATURE_tabletevent=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_pkg_config=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_xml=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF \
        -DFEATURE_system_libb2=OFF >"$cache/build/qtbase-configure.log" 2>&1 || {
        tail -n 40 "$cache/build/qtbase-configure.log" >&2
        exit 1
    }
    echo "build-qt: qtbase configured ($(elapsed))"
    cmake --build "$cache/build/qtbase" --parallel "$jobs" >"$cache/build/qtbase-build.log" 2>&1 || {
        tail -n 40 "$cache/build/qtbase-build.log" >&2
        exit 1
    }
    cmake --install "$cache/build/qtbase" >/dev/null
    mark qtbase
    echo "build-qt: qtbase built and installed ($(elapsed))"
fi

# Qt Serial Port carries one patch of ours: under Wine a WaitCommEvent that ends at once gets no
# completion packet, and the port would never read (tools/wine-serial/README.md). A changed
# patch builds the module again.
serialport_patch=$repo/cmake/windows/qtserialport-wine-waitcommevent.patch
serialport_stamp=$(sha256sum "$serialport_patch" | cut -c1-16)
if ! stamp qtserialport || [ "$(cat "$prefix/.velmora-stamp-qtserialport")" != "$serialport_stamp" ]; then
    src=$(fetch_qtserialport)
    if [ "$(cat "$src/.velmora-patched" 2>/dev/null)" != "$serialport_stamp" ]; then
        rm -rf "$src"
        src=$(fetch_qtserialport)
        patch -s -p1 -d "$src" <"$serialport_patch"
        echo "$serialport_stamp" >"$src/.velmora-patched"
    fi
    "$prefix/bin/qt-cmake" -S "$src" -B "$cache/build/qtserialport" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        >"$cache/build/qtserialport.log" 2>&1 &&
        cmake --build "$cache/build/qtserialport" --parallel "$jobs" >>"$cache/build/qtserialport.log" 2>&1 &&
        cmake --install "$cache/build/qtserialport" >/dev/null || {
        tail -n 40 "$cache/build/qtserialport.log" >&2
        exit 1
    }
    echo "$serialport_stamp" >"$prefix/.velmora-stamp-qtserialport"
    echo "build-qt: Qt Serial Port built and installed ($(elapsed))"
fi

if ! stamp qcustomplot; then
    src=$(fetch_qcustomplot)
    "$prefix/bin/qt-cmake" -S "$src" -B "$cache/build/qcustomplot" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DUSE_QT_VERSION=6 \
        >"$cache/build/qcustomplot.log" 2>&1 &&
        cmake --build "$cache/build/qcustomplot" --parallel "$jobs" >>"$cache/build/qcustomplot.log" 2>&1 &&
        cmake --install "$cache/build/qcustomplot" >/dev/null || {
        tail -n 40 "$cache/build/qcustomplot.log" >&2
        exit 1
    }
    mark qcustomplot
    echo "build-qt: QCustomPlot built and installed ($(elapsed))"
fi

echo "build-qt: Qt $qt_version for Windows is ready in $prefix ($(elapsed))"
