#!/usr/bin/env bash
# Builds Tarvane (release) and runs the bundled demo ROM.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/bin/tarvane build/release/bin/roms/demo.z64 "$@"
