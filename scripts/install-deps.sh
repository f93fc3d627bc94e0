#!/usr/bin/env bash
# Installs the Debian packages Storvane needs to build, run and test; with --package also
# those that build and check the Debian package (scripts/check-package.sh).
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ninja-build ccache
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
    libespeak-ng-dev espeak-ng-data libsonic-dev flite1-dev
    libfluidsynth-dev timgm6mb-soundfont
    libsndfile1-dev libsdl2-dev libasound2-dev
    libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    espeak-ng # the command-line speaker the wav benchmark compares --wav with
    libxcb1-dev
    xvfb xauth openbox xdotool x11-utils imagemagick
    clang libclang-rt-14-dev clang-format clang-tidy
)
if [ "${1:-}" = "--package" ]; then
    packages+=(dpkg-dev lintian appstream desktop-file-utils librsvg2-bin sox file)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
