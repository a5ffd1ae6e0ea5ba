#!/usr/bin/env bash
# Installs what is needed, builds Flitbench and its tests, and runs the
# whole suite inside a private network namespace where only loopback is
# up: a datagram meant for anywhere else fails with "Network is
# unreachable" instead of leaving the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"

if [ "$(id -u)" -eq 0 ]; then
    exec unshare -n -- scripts/in-netns.sh
else
    exec unshare -r -n -- scripts/in-netns.sh
fi
