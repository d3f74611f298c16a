#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   scripts/setup.sh demo   what the demo needs: the build of the program and the detector
#                           simulator, Qt's Russian texts, fonts, and the virtual X server that
#                           runs the window where there is no display
#   scripts/setup.sh        everything: the demo's packages, then what the tests, the package
#                           test, the benchmarks, fuzzing and the screenshots need
set -euo pipefail
demo_packages=(
    build-essential cmake pkg-config ninja-build
    qt6-base-dev qt6-serialport-dev qt6-translations-l10n
    libqcustomplot-dev libqcustomplot2.1-qt6
    libsimpleini-dev zlib1g-dev
    fonts-dejavu-core fonts-liberation fonts-wine
    xvfb xauth imagemagick tzdata
)
test_packages=(
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libbenchmark-dev
    clang libclang-rt-14-dev
    dpkg-dev desktop-file-utils
    xdotool twm
    poppler-utils
)
case "${1:-all}" in
demo) packages=("${demo_packages[@]}") ;;
all) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
*)
    echo "usage: $0 [demo|all]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
