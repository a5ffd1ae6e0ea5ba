#!/usr/bin/env bash
# Installs what is needed, builds Flitbench in release mode and makes its
# Debian package:
#
#     scripts/package.sh [BUILD_DIR]        # build/ when none is named
#
# leaves BUILD_DIR/package/flitbench_<version>_<architecture>.deb, which
# installs with `sudo apt install ./build/package/flitbench_..._amd64.deb`
# on the Debian release it was made on (dpkg-shlibdeps reads the versions
# of the libraries it needs off the programs, as built there).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack --config CPackConfig.cmake)
