#!/usr/bin/env bash
# Builds Tarvane (release) and runs the bundled demo ROM: headless for five
# seconds of emulated time (300 vertical interrupts), then writes the last
# frame as a PNG and prints its path. Extra arguments go to tarvane.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
out="$(pwd)/build/release/demo.png"
exec build/release/bin/tarvane --headless --frames 300 --screenshot "$out" "$@" \
  build/release/bin/roms/demo.z64
