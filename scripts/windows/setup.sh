#!/usr/bin/env bash
# Installs the Debian packages the Windows build and its check under Wine need, and a deb-src
# entry for bookworm so that the sources of qtbase and QCustomPlot can be fetched with
# apt-get source. Called by the other scripts in this folder; safe to run again.
set -euo pipefail
packages=(
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools
    cmake ninja-build pkg-config dpkg-dev git
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    libsimpleini-dev
    nsis zip unzip patch
    wine64 xvfb xauth xdotool procps imagemagick fonts-liberation fonts-dejavu-core
    python3 locales
)
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
src_list=/etc/apt/sources.list.d/velmora-bookworm-src.sources
need_update=0
if ! grep -rqs '^deb-src .*bookworm' /etc/apt/sources.list /etc/apt/sources.list.d/ &&
    ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/; then
    # The same form and keyring as Debian's own entry: apt refuses two entries for one
    # archive that name different keyrings.
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    need_update=1
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The check runs the program as a Russian Windows user (code page 1251): Wine takes that from
# the Unix locale, and writes Cyrillic file names only when that locale exists.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    "${sudo_cmd[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen ||
        echo 'ru_RU.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
