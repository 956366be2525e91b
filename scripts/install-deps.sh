#!/usr/bin/env bash
# Installs every Debian 12 package Tarvane needs to build, test and run.
# Idempotent: when everything is present it only checks and exits.
# Not root: prints the apt-get command to run instead.
set -euo pipefail

packages=(
  # build
  build-essential g++ cmake ninja-build ccache pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # file formats
  zlib1g-dev libminizip-dev libpng-dev libmd-dev
  # state digests
  libxxhash-dev
  # scripting
  liblua5.1-0-dev
  # desktop shell
  qt6-base-dev
  # AVI capture; ffprobe and ffmpeg for the capture tests
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  # bundled plug-ins: sound and gamepads
  libsdl2-dev
  # test ROM cross toolchain
  binutils-mips-linux-gnu gcc-mips-linux-gnu
  # fuzzing
  clang libclang-rt-14-dev
  # misc
  xz-utils fonts-dejavu-core time
  # window pictures in the tests: an X server without a screen
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}"
  echo "Run as root:"
  echo "  $cmd"
  exit 1
fi

echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
