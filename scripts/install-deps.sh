#!/usr/bin/env bash
# Installs what building, running and testing Flitbench need on Debian.
# Does nothing when everything is already there.
set -euo pipefail

packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-tools-dev qt6-l10n-tools
          libgl-dev libsdl2-dev python3
          fonts-ipafont-gothic ffmpeg xvfb xauth x11-utils xdotool iproute2 util-linux
          clang libclang-rt-14-dev librsvg2-bin
          pkg-config libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libx11-dev
          dpkg-dev desktop-file-utils appstream man-db qt6-qpa-plugins)
# The last line makes and checks the Debian package (dpkg-shlibdeps finds
# its dependencies; the validators and man check what it installs), and
# completes what it depends on and recommends, so that the test that
# installs it needs no network.
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
