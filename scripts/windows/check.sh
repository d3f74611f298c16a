#!/usr/bin/env bash
# Checks the Windows build as a Windows user would meet it, under Wine on a virtual X server,
# against the detector simulator:
#   - the installer runs silently into a fresh Wine prefix (Start menu shortcut, uninstaller);
#   - the installer and the portable zip carry the user's guide, every file of docs/guide;
#   - the installed program starts from its installation folder and its window shows its
#     caption; its files go to Documents\VelmoraTuner;
#   - a Wine COM port (COM5, or the first number above the machine's own ports) linked to the
#     simulator's pseudo-terminal connects it: the program identifies the detector and
#     remembers the port, shows the telemetry and the port list, sends an Apply that the
#     simulator confirms, records an alarm (snapshots, summary in Windows-1251, capture, CSV,
#     PDF report) and closes in order;
#   - F12 opens the user's guide in the program's own window, at the chapter of the page
#     shown, every picture loaded;
#   - the settings file and the log are Windows-1251 with CR LF line ends;
#   - the program replays the recording's capture by itself, with no simulator, and records it
#     again.
# Leaves docs/windows-window.png and, in the check folder, everything the program wrote and
# guide.png, the guide as the installed program shows it.
# The window is driven from the keyboard only, as the program's own shortcuts and tab order
# allow: no click depends on where a control happens to be drawn.
#
#   WIN_BUILD_DIR   the Windows build folder of build.sh (default build-windows)
#   BUILD_DIR       the Linux build folder with the detector simulator (default build; the
#                   simulator is built there when missing)
#   WIN_CHECK_DIR   the check's folder (default <WIN_BUILD_DIR>/check), emptied first
#   WIN_CHECK_CPU   seconds of CPU measurement at the full line rate (default 0: none)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${WIN_BUILD_DIR:-$repo/build-windows}
linux_build=${BUILD_DIR:-$repo/build}
work=${WIN_CHECK_DIR:-$build/check}
version=$(sed -n 's/^project(VelmoraTuner VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
setup_exe=$build/dist/VelmoraTuner-$version-setup.exe
zip_file=$build/dist/VelmoraTuner-$version-windows-x64.zip
screen=1024x640

# The whole check runs inside one virtual X server.
if [ -z "${VELMORA_CHECK_IN_X:-}" ]; then
    [ -f "$setup_exe" ] || {
        echo "check: no installer $setup_exe; run scripts/windows/build.sh first" >&2
        exit 1
    }
    "$here/setup.sh"
    "$repo/scripts/setup.sh" demo
    if [ ! -x "$linux_build/tools/detector-sim/detector-sim" ]; then
        [ -f "$linux_build/CMakeCache.txt" ] ||
            cmake -S "$repo" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
        cmake --build "$linux_build" --target detector-sim
    fi
    exec env VELMORA_CHECK_IN_X=1 xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi

start=$(date +%s)
step() { echo "check: $* ($(($(date +%s) - start)) s)"; }
fail() {
    echo "check: FAILED: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/home"
export WINEPREFIX=$work/prefix HOME=$work/home WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A Russian Windows: code page 1251, Russian number format.
export LC_ALL=ru_RU.UTF-8
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
sim_pid=''
program_pid=''
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null || true
}
trap cleanup EXIT

# Tools of the check: the shim that lets Wine's serial wait work on a pseudo-terminal, and a
# Windows-side helper that finds, times and closes the program's window.
gcc -shared -fPIC -O2 -o "$work/pty-modem-lines.so" "$repo/tools/wine-serial/pty-modem-lines.c" -ldl
x86_64-w64-mingw32-gcc -municode -O2 -o "$work/wine-window.exe" "$repo/tools/wine-serial/wine-window.c"
export LD_PRELOAD=$work/pty-modem-lines.so
window() { "$wine" "$work/wine-window.exe" "$@"; }

# --- A fresh prefix with a virtual desktop (Windows' own window frames and caption) --------
"$wine" wineboot -i >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$screen" /f >/dev/null
step "Wine prefix ready"

# --- Install --------------------------------------------------------------------------------
t=$(date +%s%N)
"$wine" "$setup_exe" /S
"$wineserver" -w
step "installed silently in $((($(date +%s%N) - t) / 1000000)) ms"
install_dir="$WINEPREFIX/drive_c/Program Files/VelmoraTuner"
[ -f "$install_dir/VelmoraTuner.exe" ] || fail "no VelmoraTuner.exe in Program Files"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstaller"
find "$WINEPREFIX/drive_c/ProgramData" -path '*Start Menu*' -name 'VelmoraTuner.lnk' | grep -q . ||
    fail "no Start menu shortcut"
"$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelmoraTuner' \
    /v DisplayVersion 2>/dev/null | grep -q "$version" || fail "uninstaller not registered"
step "Start menu shortcut, uninstaller and its registration present"

# --- The user's guide in both packages ---------------------------------------------------------
guide_files() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
[ "$(guide_files "$repo/docs/guide")" = "$(guide_files "$install_dir/guide")" ] || {
    diff <(guide_files "$repo/docs/guide") <(guide_files "$install_dir/guide") >&2 || true
    fail "the installed guide differs from docs/guide"
}
zipped=$(unzip -Z1 "$zip_file" | sed -n "s|^VelmoraTuner-$version/guide/||p" |
    grep -v -e '^$' -e '/$' | LC_ALL=C sort)
[ "$(guide_files "$repo/docs/guide")" = "$zipped" ] || {
    diff <(guide_files "$repo/docs/guide") <(echo "$zipped") >&2 || true
    fail "the portable zip's guide differs from docs/guide"
}
step "the user's guide installed and in the zip: $(guide_files "$install_dir/guide" | wc -l) files"

# --- The simulator on a Wine COM port -----------------------------------------------------
# Wine numbers the machine's own serial ports from COM1 up; the simulator's port comes after
# them, so that the program, which tries the last port of its list when it remembers none,
# opens the simulator and never a real adapter plugged into this machine.
highest=$(find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com[0-9]*' | sed 's/.*com//' | sort -n | tail -n1)
port=$((${highest:-0} >= 5 ? highest + 1 : 5))
mkfifo "$work/sim.in"
"$linux_build/tools/detector-sim/detector-sim" --link "$work/detector" --quiet \
    --log "$work/detector-sim.log" --signal-noise 8 --seed 3 <"$work/sim.in" >"$work/detector-sim.out" &
sim_pid=$!
exec 3>"$work/sim.in"
for _ in $(seq 50); do [ -e "$work/detector" ] && break; sleep 0.1; done
[ -e "$work/detector" ] || fail "the simulator did not start"
# Wine's own way to a COM port: the registry names the Unix device, and Wine's mount manager
# makes the dosdevices link and the system's port entries at its next start.
"$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$port" /d "$work/detector" /f >/dev/null
"$wineserver" -k
"$wineserver" -w
# The server opens the pseudo-terminal and so takes it as its controlling terminal: when the
# simulator quits, the hang-up makes it dump all its objects, ten thousand lines, to its
# error output. Started here, it writes them to a file of the check.
"$wineserver" -p 2>"$work/wineserver.err"

users=$WINEPREFIX/drive_c/users/$(id -un)
documents=$users/Documents
data=$documents/VelmoraTuner
mkdir -p "$data"
# An empty log file turns the diagnostic log on. The plotting rate of the CPU measurement
# (200 points a second, as scripts/measure-cpu.sh has it on Linux); no port remembered, so the
# last of the list, the simulator's, is tried.
: >"$data/VelmoraTuner.log"
printf '[Filter]\r\nSelect=24\r\n' >"$data/VelmoraTuner.ini"

# --- Start as the Start menu shortcut does: in the installation folder ----------------------
caption='Программа настройки радиоволновых извещателей'
window wait "$caption" 90 >"$work/window-found.txt" &
waiter=$!
sleep 2 # the helper is waiting
t0=$(window now | tr -d '\r')
(cd "$install_dir" && exec "$wine" VelmoraTuner.exe) >"$work/program.out" 2>&1 &
program_pid=$!
wait "$waiter" || fail "no window with the caption \"$caption\" within 90 s"
read -r _ t1 shown <"$work/window-found.txt"
startup_ms=$((t1 - t0))
step "window up in $startup_ms ms: \"$(echo "$shown" | tr -d '\r')\""

# --- Identification, telemetry ----------------------------------------------------------------
wait_for() { # command...: polls it for up to a minute
    for _ in $(seq 120); do
        "$@" && return 0
        sleep 0.5
    done
    return 1
}
# The link is settled when the program has not opened or closed the port for 3 s; each opening
# identifies the detector again, which puts the input focus back after the port list.
link_settled() {
    local before
    before=$(grep -c listener "$work/detector-sim.log")
    sleep 3
    [ "$(grep -c listener "$work/detector-sim.log")" = "$before" ]
}
wait_for grep -qs "ComPort=$port" "$data/VelmoraTuner.ini" ||
    fail "the detector was not identified on COM$port"
wait_for link_settled || fail "the program keeps reopening COM$port"
step "detector identified on COM$port (remembered in Documents\\VelmoraTuner\\VelmoraTuner.ini)"
import -window root "$work/window-range.png"

# --- Apply, from the keyboard -------------------------------------------------------------------
# Once the detector is identified the input focus is on the control after the port list, the
# page tabs; Tab goes on to the Range page's first list, "Метод регул.", Down makes it "Ручной"
# and F5 applies it. The simulator confirms the command that carries the regulation method.
xdotool key Tab Down
sleep 0.5
xdotool key F5
applied() { grep -s 'o_code:2 .*o_reg:.* applied' "$work/detector-sim.log" | head -n1; }
is_applied() { [ -n "$(applied)" ]; }
wait_for is_applied || fail "the regulation method set from the keyboard was not applied"
applied
step "Apply sent and applied"

# --- An alarm recorded ------------------------------------------------------------------------
recording_folder() { # [folder to pass over]: a recording folder in the data folder
    local other=()
    [ -n "${1:-}" ] && other=(! -path "$1")
    find "$data" -mindepth 1 -maxdepth 1 -type d "${other[@]}" | head -n1
}
has_recording() { [ -n "$(recording_folder "$@")" ]; }
recording_done() { # folder: every kind of file a recording leaves is there
    local kind
    for kind in '*Кадры.txt' '*Сигнал.csv' '*Отчёт.pdf' '*Содержание.txt' '*.png'; do
        find "$1" -name "$kind" | grep -q . || return 1
    done
}
sleep 2
xdotool key F6
wait_for has_recording || fail "F6 started no recording"
recording=$(recording_folder)
sleep 2
echo "alarm on" >&3
wait_for grep -q ' state:1' "$data/VelmoraTuner.log" || fail "the program did not see the alarm"
sleep 3
echo "alarm off" >&3
sleep 4
import -window root "$repo/docs/windows-window.png"
xdotool key F6
wait_for recording_done "$recording" || true
check_recording() { # folder
    local folder=$1 summary
    for kind in '*Кадры.txt' '*Сигнал.csv' '*Отчёт.pdf' '*Содержание.txt' '*.png'; do
        find "$folder" -name "$kind" | grep -q . || fail "no $kind in $(basename "$folder")"
    done
    summary=$(find "$folder" -name '*Содержание.txt' | head -n1)
    iconv -f CP1251 -t UTF-8 "$summary" | grep -q 'Тревога' || fail "the summary does not read as Windows-1251"
    ! iconv -f UTF-8 -t UTF-8 "$summary" >/dev/null 2>&1 || fail "the summary is UTF-8"
    [ "$(grep -c $'\r$' "$summary")" = "$(wc -l <"$summary")" ] || fail "the summary lacks CR LF"
}
check_recording "$recording"
step "recording \"$(basename "$recording")\": $(find "$recording" -name '*.png' | wc -l) snapshots, summary, capture, CSV, report"

# --- The port list: Windows' names ------------------------------------------------------------
# Back from "Метод регул." over the page tabs to the port list; F4 drops it down. Dropping it
# down lists the ports afresh and opens the port again, as on any system.
xdotool key shift+Tab shift+Tab F4
sleep 1.5
import -window root "$work/port-list.png"
xdotool key Escape
wait_for link_settled || fail "the program keeps reopening COM$port"
step "port list dropped down (port-list.png)"

# --- CPU share at the full line rate, Range page at 200 points a second, 128 s a page ----------
if [ "${WIN_CHECK_CPU:-0}" -gt 0 ]; then
    xdotool key ctrl+q ctrl+q ctrl+q
    echo "saturate on" >&3
    sleep 5
    exe_pid=$(pgrep -f 'VelmoraTuner.exe' | head -n1 || true)
    server_pid=$(pgrep -f 'wineserver' | head -n1 || true)
    [ -n "$exe_pid" ] && [ -n "$server_pid" ] || fail "no program or wineserver process to measure"
    ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
    a=$(ticks "$exe_pid") s1=$(ticks "$server_pid") t=$(date +%s%N)
    sleep "$WIN_CHECK_CPU"
    b=$(ticks "$exe_pid") s2=$(ticks "$server_pid") t2=$(date +%s%N)
    hz=$(getconf CLK_TCK)
    ms=$(((t2 - t) / 1000000))
    cpu_program=$(awk -v d=$((b - a)) -v hz="$hz" -v ms=$ms 'BEGIN{printf "%.1f", d * 100000 / hz / ms}')
    cpu_server=$(awk -v d=$((s2 - s1)) -v hz="$hz" -v ms=$ms 'BEGIN{printf "%.1f", d * 100000 / hz / ms}')
    step "CPU at the full line rate over ${WIN_CHECK_CPU} s: program $cpu_program %, wineserver $cpu_server % of one core"
    echo "saturate off" >&3
    sleep 2
fi

# --- The user's guide from the window -----------------------------------------------------------
# F12 acts from the start and in the program's other windows too; the Range page is shown, so the guide opens at its
# chapter, from the installation folder, with every picture.
guide_title='Руководство пользователя'
window wait "$guide_title" 60 >"$work/guide-found.txt" &
waiter=$!
sleep 2 # the helper is waiting
xdotool key F12
wait "$waiter" || fail "F12 opened no window \"$guide_title\" within 60 s"
guide_shown() {
    grep -aqE 'Guide: shown .*guide.range\.md, images: [1-9][0-9]*, missing: 0' \
        "$data/VelmoraTuner.log"
}
wait_for guide_shown || fail "the guide was not shown at the Range page's chapter with every" \
    "picture: $(grep -a 'Guide: ' "$data/VelmoraTuner.log" | tr -d '\r')"
sleep 1
import -window root "$work/guide.png"
step "F12: \"$(cut -d' ' -f3- "$work/guide-found.txt" | tr -d '\r')\" (guide.png)"
window close "$guide_title"
sleep 1

# --- Close in order ------------------------------------------------------------------------------
window close "$caption"
for _ in $(seq 60); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not close"
program_pid=''
step "closed in order"

check_windows_text() { # file
    local file=$1
    [ -s "$file" ] || fail "$(basename "$file") is empty"
    [ "$(grep -c $'\r$' "$file")" = "$(wc -l <"$file")" ] || fail "$(basename "$file") lacks CR LF"
    if LC_ALL=C grep -q $'[\x80-\xff]' "$file"; then
        ! iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$(basename "$file") is UTF-8"
    fi
}
check_windows_text "$data/VelmoraTuner.ini"
check_windows_text "$data/VelmoraTuner.log"
step "settings file and log: Windows-1251, CR LF"

# --- The recording played by the program itself, with no simulator -----------------------------
echo "quit" >&3
exec 3>&-
wait "$sim_pid" 2>/dev/null || true
sim_pid=''
capture=$(find "$recording" -name '*Кадры.txt' | head -n1)
: >"$data/VelmoraTuner.log"
window wait "воспроизведение записи" 90 >"$work/replay-found.txt" &
waiter=$!
(cd "$data" && exec "$wine" 'C:\Program Files\VelmoraTuner\VelmoraTuner.exe' \
    --replay "$(basename "$recording")/$(basename "$capture")") >"$work/replay.out" 2>&1 &
program_pid=$!
wait "$waiter" || fail "the window does not say that a recording plays"
step "playing the recording: \"$(cut -d' ' -f3- "$work/replay-found.txt" | tr -d '\r')\""
wait_for grep -q 'code:6' "$data/VelmoraTuner.log" || fail "the played recording does not identify the detector"
sleep 2
xdotool key F6
wait_for has_recording "$recording" || fail "F6 started no recording while playing"
again=$(recording_folder "$recording")
sleep 5
import -window root "$work/window-replay.png"
xdotool key F6
wait_for recording_done "$again" || true
check_recording "$again"
grep -q 'send:[1-9]' "$data/VelmoraTuner.log" && fail "a command went out while a recording played"
step "recorded again while playing: \"$(basename "$again")\"; nothing sent"
window close "воспроизведение записи"
for _ in $(seq 60); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.5
done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not close after playing"
program_pid=''

echo "check: passed in $(($(date +%s) - start)) s; start-up $startup_ms ms"
