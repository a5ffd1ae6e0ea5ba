#!/usr/bin/env bash
# Runs inside the private network namespace made by scripts/test.sh: the
# one place that sets the namespace up for tests.
#
#     scripts/in-netns.sh [BUILD_DIR...] [CTEST_ARGS...]
#
# Runs the CTest suite of each build directory named first (build/ when
# none is), in order, all against the same X server, and passes the other
# arguments to every ctest run. Fails when any suite fails, after running
# them all.
#
# A skipped test fails its suite too. CTest counts a test as skipped when
# it skipped and nothing failed (tests/CMakeLists.txt), and everything the
# tests skip for (an X server, ffplay and ffmpeg, Linux's /proc, this
# namespace) is set up here and installed by scripts/install-deps.sh: a
# skip means the set-up is broken, and a whole-program test would vanish
# from the suite unnoticed. Without Xvfb nothing runs at all.
set -euo pipefail
cd "$(dirname "$0")/.."
ip link set lo up
if ip -4 route show | grep -v -E '^(local|broadcast)? *127\.' | grep -q .; then
    echo "refusing to test: a route leads off this host" >&2
    exit 1
fi
export FLITBENCH_PRIVATE_NETNS=1

# shellcheck source=scripts/xvfb.sh
. scripts/xvfb.sh
start_xvfb

# A home of the suite's own: whatever a test or a program it starts keeps
# in the user's folders (flight logs in Documents, settings) stays out of
# the real one.
test_home=$(mktemp -d "${TMPDIR:-/tmp}/flitbench-home.XXXXXX")
export HOME=$test_home

# Only the sanitized builds read these. A finding stops the program at
# once with a stack, so a test cannot pass over it. Reports also go to
# files, which are shown and fail the suite after its run: a program that
# a test starts may die with its output unread. The suppressions name only
# leaks that belong to the system's own libraries.
sanitizer_options() {
    local reports=$1
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan"
    export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
}

dirs=()
while (($#)) && [ -f "$1/CTestTestfile.cmake" ]; do
    dirs+=("${1%/}")
    shift
done
((${#dirs[@]})) || dirs=(build)

failed=()
ctest_log=$(mktemp "${TMPDIR:-/tmp}/flitbench-ctest.XXXXXX")
for dir in "${dirs[@]}"; do
    echo "==== ctest in $dir"
    start=$SECONDS
    reports="$(cd "$dir" && pwd)/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    sanitizer_options "$reports"
    ctest --test-dir "$dir" --output-on-failure "$@" 2>&1 | tee "$ctest_log" || failed+=("$dir")
    # CTest lists them at the end: "  12 - test_flight (Skipped)".
    skipped=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$ctest_log" | paste -sd ' ' -)
    if [ -n "$skipped" ]; then
        echo "==== skipped in $dir, although this command sets up all they need: $skipped" >&2
        [[ " ${failed[*]} " == *" $dir "* ]] || failed+=("$dir")
    fi
    for report in "$reports"/*; do
        [ -e "$report" ] || continue
        echo "==== sanitizer report $report"
        cat "$report"
        [[ " ${failed[*]} " == *" $dir "* ]] || failed+=("$dir")
    done
    echo "==== $dir: $((SECONDS - start)) s"
done
rm -rf "$test_home" "$ctest_log"
if ((${#failed[@]})); then
    echo "failing suites: ${failed[*]}" >&2
    exit 1
fi
