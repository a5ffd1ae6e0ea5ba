#!/usr/bin/env bash
# Runs inside the private network namespace made by scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
ip link set lo up
if ip -4 route show | grep -v -E '^(local|broadcast)? *127\.' | grep -q .; then
    echo "refusing to test: a route leads off this host" >&2
    exit 1
fi
export FLITBENCH_PRIVATE_NETNS=1

# X servers outside this namespace cannot be reached through their
# abstract sockets from here, so start our own on a display number whose
# lock file does not exist (never -displayfd, which could take over
# another server's socket).
display=""
for n in $(seq 90 190); do
    if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
        display=$n
        break
    fi
done
xvfb_pid=""
if [ -n "$display" ] && command -v Xvfb >/dev/null; then
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X${display}" ] && break
        sleep 0.1
    done
    export FLITBENCH_TEST_DISPLAY=":$display"
fi

ctest --test-dir build --output-on-failure "$@"
