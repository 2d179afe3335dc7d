#!/bin/sh
# Installs what is needed, builds and runs every test: the rules core alone,
# the suite, the suite again under the address and undefined-behaviour
# sanitizers (the data-file matrix, the kills during saving, the monkey and the
# golden replays are part of the suite), the fuzzing of the save-file, replay
# and request readers, the check that the committed assets are exactly what
# the generators make, the layer check, the check of what cmake --install lays
# out, the Debian packages with lintian and an install of the amd64 one, the
# suite built for arm64 under qemu-user (all but the tests listed in
# docs/other-machines.md; armhf too with TROKA_CROSS="arm64 armhf s390x") with
# its package, the tests where byte order shows built for s390x (big-endian)
# under qemu-user, and the web build with its screens and its browser tests.
#
# Lanes that share no build run side by side, so that both cores keep busy
# where one lane alone would wait (downloads, apt, lintian, the one-core
# fuzzers and asset generators, the browser); each keeps its log in
# build-ci/LANE.log, shown whole if it fails, and its failure is the run's.
# Every stage prints its time, and a table of them ends the run, failed or not.
#
#   ./test.sh                 everything
#   ./test.sh --lane NAME...  only those lanes, in the foreground (names below)
set -e
cd "$(dirname "$0")"
root=$PWD
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
cross=${TROKA_CROSS-arm64 s390x}
ci=$root/build-ci
version=$(sed -n 's/^project(troka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
host=$(dpkg --print-architecture)
# Lanes side by side make each test slower; the timeout is there to stop a
# hung test, not to time a slow one.
timeout=900
export TROKA_TEST_TIMEOUT=$timeout

# step NAME COMMAND...: a timed part of a lane, in the table at the end.
step() {
    name=$1
    shift
    s=$(date +%s)
    if "$@"; then rc=0; else rc=$?; fi
    e=$(date +%s)
    if [ -n "${TROKA_CI_T0:-}" ]; then
        printf '%s %s %s %s\n' "step:$name" $((s - TROKA_CI_T0)) $((e - s)) "$rc" >>"$ci/times"
    fi
    echo "--- $name: $((e - s)) s"
    return "$rc"
}

# --- the lanes --------------------------------------------------------------

# One apt update, and in one transaction the host's packages with the cross
# lanes' (the ARM ones may bring host libraries up to their versions, so
# before anything is built). The web lane's own packages come later, in the
# background, as nothing else needs them.
lane_deps() {
    extra=""
    for arch in $cross; do extra="$extra $(./tools/cross-deps.sh --packages "$arch")"; done
    ./tools/web-build.sh --sources
    # shellcheck disable=SC2086
    ./tools/install-deps.sh --later "$(web_packages)" $extra
}
web_packages() { echo "$(./tools/web-build.sh --packages) $(./tests/web/run.sh --packages)"; }

# The rules core alone, as another program links it: configured without the
# game, so CMake never looks for SDL, and its link line must name none.
lane_core() {
    cmake -S . -B build-core -DTROKA_GAME=OFF -DTROKA_SERVER=OFF -DTROKA_BENCH=OFF >/dev/null
    cmake --build build-core -j"$jobs"
    if grep -il sdl build-core/CMakeFiles/troka_core_tests.dir/link.txt build-core/CMakeFiles/troka_core.dir/flags.make; then
        echo "the rules core names SDL" >&2; exit 1
    fi
    (cd build-core && ctest --output-on-failure -j"$jobs")
}

# Line tables only (-g1) in the test builds: file and line in every stack
# trace, the sanitizers' included, at much less compile time than -g.
lane_native() {
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTROKA_BENCH=ON \
        -DTROKA_TEST_TIMEOUT="$timeout" >/dev/null
    step native-build cmake --build build-test -j"$jobs"
    step native-suite sh -c 'cd build-test && ctest --output-on-failure -j"$0"' "$jobs"
    # Here rather than beside the others: the web lane reconfigures build-test.
    step install-check ./tests/install_check.sh build-test
}

# The SDL stack keeps some memory for the life of the process; leaks are not the point here.
# The server's verifier runs under a memory limit that a sanitized game cannot
# start in, so the sanitized server verifies with the plain build's game.
# -O1, as the sanitizers' authors advise: unoptimized code runs the suite two
# to three times slower and finds nothing more; assertions stay on.
lane_asan() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DTROKA_SANITIZE=ON \
        -DTROKA_BENCH=OFF -DTROKA_TEST_TIMEOUT="$timeout" >/dev/null
    step asan-build cmake --build build-asan --target troka_tests troka troka_core_tests troka_protocol_tests troka-server \
        troka_server_tests troka_online_tests -j"$jobs"
    # The plain suite's times: ctest starts the slowest tests first.
    mkdir -p build-asan/Testing/Temporary
    cp build-test/Testing/Temporary/CTestCostData.txt build-asan/Testing/Temporary/ 2>/dev/null || true
    step asan-suite sh -c 'cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
        TROKA_TEST_VERIFIER="$1/build-test/troka" ctest --output-on-failure -j"$0"' "$jobs" "$root"
}

# One core each: a fixed number of runs, about a minute for the save reader,
# ten seconds for the replay reader, half a minute for the server's requests.
lane_fuzz() {
    ./tools/fuzz-save.sh 300000
    ./tools/fuzz-replay.sh 3000000
    ./tools/fuzz-server.sh 5000
}

# The asset generators and the layers need no build.
lane_checks() {
    ./tools/check_assets.sh
    /usr/bin/python3 ./tools/check_layers.py
}

# The suite has just run, so the package is built without it (nocheck);
# build-package.sh fails on any lintian error or warning.
lane_package() {
    step package-build env DEB_BUILD_OPTIONS=nocheck ./tools/build-package.sh
    step package-check ./tests/package_check.sh "build-deb/$host/troka_${version}_$host.deb" \
        "build-deb/$host/troka-server_${version}_$host.deb"
}

# The suite built for ARM and run under qemu-user (tools/cross-build.sh), and
# the arm64 package, lintian-clean; the armhf one is not checked here.
lane_arm64() {
    step arm64-suite ./tools/cross-build.sh arm64
    step arm64-package ./tools/build-package.sh arm64
}
lane_armhf() { ./tools/cross-build.sh armhf; }
# Its byte-order subset; its sysroot is downloaded by an apt of its own.
lane_s390x() { ./tools/cross-build.sh s390x; }

# The web version: its packages, its libraries (cached outside the tree) and
# the site; then, once the desktop build is there, its screens against the
# desktop's, and the page in Debian's chromium.
lane_web() {
    # shellcheck disable=SC2046
    step web-deps ./tools/install-deps.sh --only ${TROKA_APT_UPDATED:+--no-update} $(web_packages)
    step web-build ./tools/web-build.sh
    if [ -n "${TROKA_CI_NATIVE_DONE:-}" ]; then
        while [ ! -f "$TROKA_CI_NATIVE_DONE" ]; do sleep 5; done
    fi
    step web-screens ./tools/web-screens.sh build-web
    step web-browser ./tests/web/run.sh
}

# --- running them -----------------------------------------------------------

if [ "${1:-}" = --lane ]; then
    shift
    for lane in "$@"; do "lane_$lane"; done
    exit 0
fi

rm -rf "$ci"
mkdir -p "$ci"
t0=$(date +%s)
export TROKA_CI_T0=$t0 TROKA_CI_NATIVE_DONE="$ci/native.done"
: >"$ci/times"
running=""

summary() {
    echo
    echo "Stage (and its steps)  start    time  result"
    sort -k2,2n -k3,3nr "$ci/times" | while read -r name start took rc; do
        result=ok
        [ "$rc" -eq 0 ] || result="FAILED ($rc)"
        case $name in step:*) name="  ${name#step:}" ;; esac
        printf '%-20s %5d:%02d %4d:%02d  %s\n' "$name" $((start / 60)) $((start % 60)) \
            $((took / 60)) $((took % 60)) "$result"
    done
    total=$(($(date +%s) - t0))
    printf '%-20s %8s %4d:%02d\n' total "" $((total / 60)) $((total % 60))
}
# On any exit: stop the lanes still running (each is a process group of its
# own), then the table.
cleanup() {
    rc=$?
    for lane in $running; do
        eval "pid=\$pid_$lane"
        # (dash's kill takes no "--")
        if kill -TERM "-$pid" 2>/dev/null; then echo "=== $lane: stopped" >&2; fi
    done
    summary
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# finish NAME START END STATUS: records the stage and stops the run if it failed.
finish() {
    printf '%s %s %s %s\n' "$1" $(($2 - t0)) $(($3 - $2)) "$4" >>"$ci/times"
    if [ "$4" -eq 0 ]; then
        echo "=== $1: $(($3 - $2)) s"
    else
        echo "=== $1: FAILED (exit $4) after $(($3 - $2)) s" >&2
        exit "$4"
    fi
}

# run LANE: in the foreground, its output as it comes.
run() {
    start=$(date +%s)
    echo "=== $1"
    set +e
    (set -e; "lane_$1")
    rc=$?
    set -e
    finish "$1" "$start" "$(date +%s)" "$rc"
}

# spawn LANE: beside the others, its output in build-ci/LANE.log, in a
# process group of its own so that a failure elsewhere can stop it whole.
spawn() {
    echo "=== $1: started beside the others (build-ci/$1.log)"
    setsid sh -c 'start=$(date +%s); echo "$start" >"$2/$1.start"
        "$0" --lane "$1"; rc=$?; date +%s >"$2/$1.end"; exit $rc' \
        "$root/test.sh" "$1" "$ci" >"$ci/$1.log" 2>&1 </dev/null &
    eval "pid_$1=$!"
    running="$running $1"
}

# join LANE: waits for a spawned lane; shows its log if it failed.
join() {
    eval "pid=\$pid_$1"
    set +e
    wait "$pid"
    rc=$?
    set -e
    running=$(echo "$running" | tr ' ' '\n' | grep -vx "$1" | tr '\n' ' ')
    if [ "$rc" -ne 0 ]; then
        echo "=== $1 failed; its log (build-ci/$1.log):" >&2
        cat "$ci/$1.log" >&2
    else
        # The lane's own closing lines (its figures).
        tail -n 3 "$ci/$1.log"
    fi
    end=$(cat "$ci/$1.end" 2>/dev/null || date +%s)
    finish "$1" "$(cat "$ci/$1.start")" "$end" "$rc"
}

has_cross() { case " $cross " in *" $1 "*) return 0 ;; esac; return 1; }

run deps
export TROKA_APT_UPDATED=1
# Downloads and one-core work beside the builds; the web lane waits for the
# desktop build before its screens and browser tests.
spawn web
if has_cross s390x; then spawn s390x; fi
spawn fuzz
spawn checks
run core
run native
touch "$TROKA_CI_NATIVE_DONE"
# The package lane waits on lintian, apt and the installed game's smoke test;
# the arm64 lane on qemu. Beside the sanitized lane, they fill the cores its
# build and suite leave idle (a batch compiling alone, a slow test last).
spawn package
if has_cross arm64; then spawn arm64; fi
run asan
if has_cross armhf; then run armhf; fi
join checks
join fuzz
join package
if has_cross arm64; then join arm64; fi
if has_cross s390x; then join s390x; fi
join web
trap - EXIT
summary
echo "All tests passed."
