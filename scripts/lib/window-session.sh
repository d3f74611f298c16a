# Steps shared by the scripts that run the real window against the detector simulator (demo,
# screenshots, CPU measurements). Sourced once `root` and `build` are set.

# Installs what is missing, then configures and builds the named targets. With
# setup_set=demo only the demo's packages are installed, and a fresh build folder is configured
# without the tests and benchmarks (scripts/build.sh switches them on again).
build_targets() {
    local set=${setup_set:-all} options=()
    "$root/scripts/setup.sh" "$set"
    if [ "$set" = demo ] && [ ! -f "$build/CMakeCache.txt" ]; then
        options=(-DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF)
    fi
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
    cmake --build "$build" --target "$@"
}

# Empties the working folder $1 and writes its settings file: COM1, the remembered port, is the
# device path $2; any further arguments are more lines of the settings file.
fresh_work_folder() {
    local work=$1 device=$2
    shift 2
    rm -rf "$work"
    mkdir -p "$work"
    printf '%s\n' '[Connection]' 'ComPort=1' '[Ports]' "COM1=$device" "$@" >"$work/VelmoraTuner.ini"
}

# Inside an X session: the simulator on $link (its options as arguments, its standard input
# read from what is written to descriptor 3), then the window in $work. Sets `sim` and
# `window`; both are stopped when the session ends.
start_detector_and_window() {
    mkfifo "$work/sim.in"
    "$build/tools/detector-sim/detector-sim" --link "$link" --quiet "$@" \
        <"$work/sim.in" >"$work/detector-sim.out" &
    sim=$!
    exec 3>"$work/sim.in"
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    cd "$work"
    "$build/src/app/VelmoraTuner" &
    window=$!
    trap 'kill $window $sim 2>/dev/null || true' EXIT
}

# The screenshot run $1: builds the window and the simulator, empties the working folder
# $VELMORA_SHOTS/$1 (/home/engineer/VelmoraTuner/$1 by default: a field engineer's folder, since the pictures show
# the recording and port paths) with COM1 on the simulator's link (further arguments: more
# lines of the settings file) and makes the pictures' folder, docs/ unless $VELMORA_DOCS names
# another. Sets `work`, `link` and `docs`.
prepare_screenshot_run() {
    work=${VELMORA_SHOTS:-/home/engineer/VelmoraTuner}/$1
    shift
    docs=${VELMORA_DOCS:-$root/docs}
    link=$work/detector
    build_targets VelmoraTuner detector-sim
    fresh_work_folder "$work" "$link" "$@"
    mkdir -p "$docs"
}

# Runs the session script on standard input in an X server of the window's design size (the
# window fills it exactly; $1 names another size, WIDTHxHEIGHT), with `build`, `work`, `docs`
# and `link` set and this file sourced.
on_virtual_screen() {
    local screen=${1:-820x455}
    {
        printf 'set -euo pipefail\n'
        printf 'build=%q work=%q docs=%q link=%q\n' "$build" "$work" "$docs" "$link"
        printf '. %q\n' "$root/scripts/lib/window-session.sh"
        cat
    } | xvfb-run -a -s "-screen 0 ${screen}x24" bash -s
}
