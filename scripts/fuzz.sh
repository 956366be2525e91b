#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for N seconds: the
# first argument, else TARVANE_FUZZ_SECONDS, else 20, all at once. Any crash, leak or
# sanitizer report fails the run. Each target's last coverage figure is
# printed; its whole log is build/fuzz/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-${TARVANE_FUZZ_SECONDS:-20}}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
shopt -s nullglob
# Every target runs at once for the same wall time (the machine's cores are
# shared among them); each is checked when it ends.
names=()
pids=()
for f in build/fuzz/bin/fuzz_*; do
  name=$(basename "$f")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
  echo "fuzzing $name for ${secs}s"
  "$f" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" \
    > "build/fuzz/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "  $name $(grep -o 'cov: [0-9]*' "build/fuzz/$name.log" | tail -n 1 || true)"
  else
    echo "$name failed:"
    tail -n 40 "build/fuzz/$name.log"
    failed=1
  fi
done
exit "$failed"
