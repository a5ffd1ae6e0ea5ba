#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs each inside a private network
# namespace with only loopback up (nothing they send can leave the
# machine), then prints one table of every figure, the bound it must meet
# and whether it does. Exits non-zero when a figure misses its bound, is
# skipped or a benchmark does not run to its end: this command installs
# and starts everything the figures need (an X server included), so a
# skipped figure is a broken set-up, not a pass.
#
#     scripts/bench.sh [NAME...]     e.g. scripts/bench.sh latency startup
#
# Runs every bench/bench_*.cpp, or only those named. BUILD_DIR names the
# build directory (build/ by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

names=()
if (($#)); then
    for n in "$@"; do
        n=${n#bench_}
        [ -f "bench/bench_$n.cpp" ] || { echo "no benchmark bench/bench_$n.cpp" >&2; exit 2; }
        names+=("bench_$n")
    done
else
    for src in bench/bench_*.cpp; do
        names+=("$(basename "$src" .cpp)")
    done
fi

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
# Only what the benchmarks need (the start-up benchmark brings the program).
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

# Runs inside the namespace: $1 the build directory, then the benchmarks.
# Each one's output is passed on as it is, followed by an EXIT line.
# shellcheck disable=SC2016  # expanded by the inner shell
inner='
set -uo pipefail
build=$1
shift
ip link set lo up
if ip -4 route show | grep -v -E "^(local|broadcast)? *127\." | grep -q .; then
    echo "refusing to run benchmarks: a route leads off this host" >&2
    exit 1
fi
export FLITBENCH_PRIVATE_NETNS=1 QT_QPA_PLATFORM=offscreen SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
# Flight logs and settings of the benchmarks stay out of the real home.
HOME=$XDG_RUNTIME_DIR
export HOME
# Our own X server for the start-up benchmark, never one from outside.
# Without one the other benchmarks still run; the start-up figures are
# then skipped, and count as misses.
unset FLITBENCH_TEST_DISPLAY
. scripts/xvfb.sh
start_xvfb || echo "no X server: the start-up figures will be skipped" >&2
for name; do
    echo "== $name"
    "$build/bench/$name"
    printf "EXIT\t%s\t%s\n" "$name" "$?"
done
rm -rf "$XDG_RUNTIME_DIR"
'

unshare_flags=(-n)
[ "$(id -u)" -eq 0 ] || unshare_flags=(-r -n)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
set +e
unshare "${unshare_flags[@]}" -- bash -c "$inner" bench "$build" "${names[@]}" | tee "$out"
ran=${PIPESTATUS[0]}
set -e

# The table: RESULT and SKIP lines as the benchmarks print them
# (bench/BenchReport.h), a skipped figure counted as missed, and a failing
# row for a benchmark that ended with an error of its own or printed no
# figure at all.
echo
awk -F'\t' -v ran="$ran" '
function row(figure, value, bound, verdict) {
    n++
    f[n] = figure; v[n] = value; b[n] = bound; s[n] = verdict
    if (length(figure) > wf) wf = length(figure)
    if (length(value) > wv) wv = length(value)
    if (length(bound) > wb) wb = length(bound)
    if (length(verdict) > ws) ws = length(verdict)
}
$1 == "RESULT" {
    row($2, $4 == "" ? $3 : $3 " " $4, $5, $6)
    figures++
    if ($6 == "FAIL") { failed++; failedHere++ }
    else if ($6 == "PASS") passed++
}
$1 == "SKIP" { row($2, "-", "-", "FAIL (skipped: " $3 ")"); figures++; skipped++; failed++; failedHere++ }
$1 == "EXIT" {
    if (figures == 0 || ($3 != 0 && failedHere == 0)) {
        row($2, "exit " $3, "exit 0 with figures", "FAIL")
        failed++
    }
    figures = 0; failedHere = 0
}
END {
    if (ran != 0 && n == 0) { print "the benchmarks did not run (exit " ran ")"; exit 1 }
    wf = wf < 6 ? 6 : wf; wv = wv < 5 ? 5 : wv; wb = wb < 5 ? 5 : wb
    fmt = "%-" wf "s  %" wv "s  %-" wb "s  %s\n"
    printf fmt, "figure", "value", "bound", "result"
    line = sprintf("%" (wf + wv + wb + ws + 6) "s", "")
    gsub(/ /, "-", line)
    print line
    for (i = 1; i <= n; i++)
        printf fmt, f[i], v[i], b[i], s[i]
    print line
    printf "%d within bound, %d missed (%d of them skipped)\n", passed, failed, skipped
    exit (failed > 0 || ran != 0) ? 1 : 0
}' "$out"
