#!/usr/bin/env bash
# Installs what is needed, builds Flitbench and its tests, and runs the
# whole suite inside a private network namespace where only loopback is
# up: a datagram meant for anywhere else fails with "Network is
# unreachable" instead of leaving the machine.
#
# Three builds, three suites: the release build (build/) with its Debian
# package (build/package/), the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and the fuzz targets, each for
# a bounded time (build-fuzz/, clang).
# FLITBENCH_QUICK=1 builds and runs the release suite alone.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "==== $name: $((SECONDS - start)) s"
}

stage "install" scripts/install-deps.sh
build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j"$(nproc)"
}
stage "build" build
# The Debian package made from the release build, which its suite checks
# and installs (tests/test_package.cpp). apt-get installs it inside the
# private namespace too: every package it depends on or recommends is
# installed above, so it has nothing to download.
stage "package" scripts/package.sh build
dirs=(build)

if [ "${FLITBENCH_QUICK:-0}" != 1 ]; then
    # Debug: the checks inside Qt's inline code stay on, and an
    # unoptimized build is the quicker one to compile.
    build_asan() {
        cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFLITBENCH_SANITIZE=ON
        cmake --build build-asan -j"$(nproc)"
    }
    build_fuzz() {
        CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DFLITBENCH_FUZZ=ON
        cmake --build build-fuzz -j"$(nproc)"
    }
    stage "build-asan" build_asan
    stage "build-fuzz" build_fuzz
    dirs+=(build-asan build-fuzz)
fi

unshare_flags=(-n)
[ "$(id -u)" -eq 0 ] || unshare_flags=(-r -n)
exec unshare "${unshare_flags[@]}" -- scripts/in-netns.sh "${dirs[@]}"
