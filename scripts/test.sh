#!/usr/bin/env bash
# Installs what is missing, builds the release and sanitizer builds, runs
# every test (the run-loop tests also under ThreadSanitizer), then runs each
# fuzz target for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)
# The release build: the program and its plug-ins (the tests run in the
# sanitizer build).
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target tarvane
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
# The run loop's threads under ThreadSanitizer.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
bash scripts/fuzz.sh "${TARVANE_FUZZ_SECONDS:-20}"
