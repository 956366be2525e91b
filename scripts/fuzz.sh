#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds: the
# first argument, else TARVANE_FUZZ_SECONDS, else 20. Any crash, leak or
# sanitizer report fails the run. Each target's last coverage figure is
# printed; its whole log is build/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-${TARVANE_FUZZ_SECONDS:-20}}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob
for f in build/fuzz/bin/fuzz_*; do
  name=$(basename "$f")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
  echo "fuzzing $name for ${secs}s"
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" \
    > "build/fuzz/$name.log" 2>&1 || { tail -n 40 "build/fuzz/$name.log"; exit 1; }
  echo "  $(grep -o 'cov: [0-9]*' "build/fuzz/$name.log" | tail -n 1 || true)"
done
