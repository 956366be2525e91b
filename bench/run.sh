#!/usr/bin/env bash
# Benchmark driver: runs every workload natively and as a ROM on every core,
# checks that both builds agree on the checksum, times savestates, and
# prints the figures as Markdown tables on standard output (progress goes
# to standard error).
#
#   bench/run.sh                 build release if needed, all workloads, all cores, 3 runs
#   bench/run.sh -r 5            5 runs per figure
#   bench/run.sh -w hash,mix -c pure
#
# Exit status: 0 when every run finished and every checksum agreed, 1 when
# something failed (the table says what), 2 for a usage error.
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: bench/run.sh [-r RUNS] [-w WORKLOAD,...] [-c CORE,...] [-f DEMO_FRAMES] [-B BUILD_DIR] [-n]

  -r RUNS         runs per figure; each figure is the median (default 3)
  -w LIST         workloads to run, comma separated (default: all)
  -c LIST         cores: pure, interpreter, recompiler (default: all three)
  -f FRAMES       VIs the demo ROM and the RDP ROMs run for (default 600)
  -B DIR          release build directory (default: build/release)
  -n              do not build; use the build as it is
EOF
}

RUNS=3
ONLY=""
CORES="pure,interpreter,recompiler"
DEMO_FRAMES=600
BUILD=1
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR="$ROOT/build/release"

while getopts ":r:w:c:f:B:nh" opt; do
  case $opt in
    r) RUNS=$OPTARG ;;
    w) ONLY=$OPTARG ;;
    c) CORES=$OPTARG ;;
    f) DEMO_FRAMES=$OPTARG ;;
    B) BUILD_DIR=$OPTARG ;;
    n) BUILD=0 ;;
    h) usage; exit 0 ;;
    :) echo "bench/run.sh: -$OPTARG needs a value" >&2; usage >&2; exit 2 ;;
    *) echo "bench/run.sh: unknown option -$OPTARG" >&2; usage >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ $# -gt 0 ]]; then echo "bench/run.sh: unexpected argument $1" >&2; usage >&2; exit 2; fi
for n in "$RUNS" "$DEMO_FRAMES"; do
  if ! [[ $n =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "bench/run.sh: \"$n\" is not a positive count" >&2
    exit 2
  fi
done
IFS=, read -r -a CORE_LIST <<<"$CORES"
for c in "${CORE_LIST[@]}"; do
  case $c in
    pure | interpreter | recompiler) ;;
    *) echo "bench/run.sh: unknown core \"$c\" (pure, interpreter, recompiler)" >&2; exit 2 ;;
  esac
done

say() { echo "bench: $*" >&2; }

# ---- Build -------------------------------------------------------------------
if [[ $BUILD == 1 ]]; then
  if [[ ! -f $BUILD_DIR/CMakeCache.txt ]]; then
    if [[ $BUILD_DIR != "$ROOT/build/release" ]]; then
      echo "bench/run.sh: $BUILD_DIR is not configured" >&2
      exit 1
    fi
    say "configuring the release build"
    (cd "$ROOT" && cmake --preset release >&2)
  fi
  say "building $BUILD_DIR"
  cmake --build "$BUILD_DIR" -j "${BENCH_JOBS:-6}" >&2
fi
BIN="$BUILD_DIR/bin"
TARVANE="$BIN/tarvane"
[[ -x $TARVANE ]] || { echo "bench/run.sh: $TARVANE not built" >&2; exit 1; }

# Workloads and their full iteration counts, as the build configured them
# ("name|full|quick;...").
WORKLOAD_LIST=$(sed -n 's/^TARVANE_BENCH_WORKLOADS:INTERNAL=//p' "$BUILD_DIR/CMakeCache.txt")
[[ -n $WORKLOAD_LIST ]] || { echo "bench/run.sh: no workloads in $BUILD_DIR/CMakeCache.txt" >&2; exit 1; }
declare -A FULL_ITERATIONS=()
WORKLOADS=()
IFS=';' read -r -a _entries <<<"$WORKLOAD_LIST"
for e in "${_entries[@]}"; do
  IFS='|' read -r name full _quick <<<"$e"
  FULL_ITERATIONS[$name]=$full
  WORKLOADS+=("$name")
done
if [[ -n $ONLY ]]; then
  IFS=, read -r -a WORKLOADS <<<"$ONLY"
  for w in "${WORKLOADS[@]}"; do
    [[ -n ${FULL_ITERATIONS[$w]:-} ]] || { echo "bench/run.sh: unknown workload \"$w\"" >&2; exit 2; }
  done
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarvane-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The runs keep their settings, saves and database away from the user's.
export TARVANE_PROGRAM_DIR="$WORK/program"
export SDL_AUDIODRIVER=dummy
mkdir -p "$TARVANE_PROGRAM_DIR"

HAVE_TIME=0
[[ -x /usr/bin/time ]] && /usr/bin/time -v true >/dev/null 2>&1 && HAVE_TIME=1
FAILED=0

# ---- Helpers -----------------------------------------------------------------
# Median of the numbers on standard input ("n/a" when there are none).
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "n/a"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Seconds elapsed since the EPOCHREALTIME value $1.
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }'; }
# Value of key $2 in a --dump-result file $1.
dump_value() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
# Host microseconds from the first VI to the last, from the run's log $1
# (the result file holds only what the emulation decides).
vi_window_us() { awk '$1 == "VI" && $2 == "window:" { print $3 }' "$1"; }
# Result word $2 (0-15) of a --dump-result file $1.
dump_word() { awk -v i="$2" '$1 == "result" { print $(i + 2) }' "$1"; }
fmt() { awk -v v="$1" -v f="$2" 'BEGIN { if (v == "n/a" || v == "") print "n/a"; else printf f, v }'; }

# One emulator run. Sets RUN_OK, RUN_WHY, RUN_RAN_ON, RUN_DUMP, RUN_LOG, RUN_PROCESS_S,
# RUN_PEAK_KIB. $1 core, $2 ROM, then the runner's options.
emulate() {
  local core=$1 rom=$2
  shift 2
  RUN_DUMP="$WORK/result.txt"
  RUN_LOG="$WORK/run.log"
  local log=$RUN_LOG mem="$WORK/time.txt"
  rm -f "$RUN_DUMP" "$mem"
  local wrap=()
  [[ $HAVE_TIME == 1 ]] && wrap=(/usr/bin/time -v -o "$mem")
  local start=$EPOCHREALTIME status=0
  "${wrap[@]}" "$TARVANE" --headless --core "$core" --dump-result "$RUN_DUMP" "$@" "$rom" >"$log" 2>&1 ||
    status=$?
  RUN_PROCESS_S=$(since "$start")
  RUN_PEAK_KIB=n/a
  [[ -f $mem ]] && RUN_PEAK_KIB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$mem")
  # A core that is not built yet runs the (cached) interpreter and says so.
  RUN_RAN_ON=$core
  grep -q "is not available yet; running the Interpreter" "$log" && RUN_RAN_ON="interpreter (fallback)"
  RUN_OK=1
  RUN_WHY=""
  if [[ $status != 0 || ! -f $RUN_DUMP ]]; then
    RUN_OK=0
    RUN_WHY="exit $status"
    say "$(basename "$rom") on $core failed (exit $status); last lines of its log:"
    tail -n 5 "$log" | sed 's/^/  /' >&2
  fi
}

# ---- Workloads ---------------------------------------------------------------
ROWS=()
for w in "${WORKLOADS[@]}"; do
  iterations=${FULL_ITERATIONS[$w]}
  native="$BIN/bench/$w"
  rom="$BIN/roms/bench_$w.z64"
  native_times=()
  native_sum=""
  for ((i = 1; i <= RUNS; i++)); do
    say "$w native, run $i of $RUNS"
    start=$EPOCHREALTIME
    out=$("$native" "$iterations")
    native_times+=("$(since "$start")")
    sum=${out##*checksum=}
    if [[ $out != "$w iterations=$iterations checksum="* || ! $sum =~ ^[0-9a-f]{16}$ ]]; then
      echo "bench/run.sh: $native printed \"$out\"" >&2
      exit 1
    fi
    native_sum=$sum
  done
  native_s=$(printf '%s\n' "${native_times[@]}" | median)

  if [[ ! -f $rom ]]; then
    ROWS+=("| $w | - | - | $iterations | ROM not built (no MIPS toolchain) | | | | | $(fmt "$native_s" %.4f) | | |")
    FAILED=1
    continue
  fi
  for core in "${CORE_LIST[@]}"; do
    mips=() vips=() emu=() proc=() peak=()
    verdict=ok ran_on=$core
    for ((i = 1; i <= RUNS; i++)); do
      say "$w on $core, run $i of $RUNS"
      # The frame cap only guards against a ROM that never finishes (about
      # an hour of console time).
      emulate "$core" "$rom" --frames 200000 --stop-when-done
      ran_on=$RUN_RAN_ON
      if [[ $RUN_OK == 0 ]]; then
        verdict="FAILED ($RUN_WHY)"
        emu=()
        break
      fi
      # A wrong result still leaves valid timings: the row shows both.
      rom_sum="$(dump_word "$RUN_DUMP" 2)$(dump_word "$RUN_DUMP" 3)"
      rom_iterations=$((16#$(dump_word "$RUN_DUMP" 4)))
      if [[ $verdict == ok ]]; then
        if [[ $(dump_word "$RUN_DUMP" 1) != ffffffff || $rom_iterations != "$iterations" ]]; then
          verdict="FAILED (verdict $(dump_word "$RUN_DUMP" 1), $rom_iterations iterations)"
        elif [[ $rom_sum != "$native_sum" ]]; then
          verdict="MISMATCH (ROM $rom_sum, native $native_sum)"
        fi
      fi
      vis=$(dump_value "$RUN_DUMP" vis)
      count=$(dump_value "$RUN_DUMP" count_total)
      first=$(dump_value "$RUN_DUMP" first_vi_count_total)
      window_us=$(vi_window_us "$RUN_LOG")
      if [[ $window_us == 0 ]]; then
        verdict="FAILED (finished within one VI; raise its iteration count)"
        emu=()
        break
      fi
      # Count advances by 2 per instruction: instructions = Count / 2.
      mips+=("$(awk -v c="$count" -v f="$first" -v t="$window_us" 'BEGIN { printf "%.3f", (c - f) / 2 / t }')")
      vips+=("$(awk -v v="$vis" -v t="$window_us" 'BEGIN { printf "%.3f", (v - 1) / (t / 1e6) }')")
      emu+=("$(awk -v t="$window_us" 'BEGIN { printf "%.6f", t / 1e6 }')")
      proc+=("$RUN_PROCESS_S")
      [[ $RUN_PEAK_KIB != n/a ]] && peak+=("$RUN_PEAK_KIB")
    done
    [[ $verdict == ok ]] || FAILED=1
    if [[ ${#emu[@]} == 0 ]]; then
      ROWS+=("| $w | $core | $ran_on | $iterations | $verdict | | | | | $(fmt "$native_s" %.4f) | | |")
      continue
    fi
    emu_s=$(printf '%s\n' "${emu[@]}" | median)
    slowdown=$(awk -v e="$emu_s" -v n="$native_s" 'BEGIN { printf "%.1f", e / n }')
    peak_mib=$(printf '%s\n' "${peak[@]+"${peak[@]}"}" | sed '/^$/d' | median)
    [[ $peak_mib != n/a ]] && peak_mib=$(awk -v k="$peak_mib" 'BEGIN { printf "%.1f", k / 1024 }')
    ROWS+=("| $w | $core | $ran_on | $iterations | $verdict | $(fmt "$(printf '%s\n' "${mips[@]}" | median)" %.1f) | $(fmt "$(printf '%s\n' "${vips[@]}" | median)" %.1f) | $(fmt "$emu_s" %.3f) | $(fmt "$(printf '%s\n' "${proc[@]}" | median)" %.3f) | $(fmt "$native_s" %.4f) | ${slowdown}x | $peak_mib |")
  done
done

# ---- Demo ROM and RDP ROMs ------------------------------------------------------
# VIs per second of a picture ROM run for DEMO_FRAMES VIs on each core: the
# demo ROM, and RDP test ROMs (drawn by the bundled video plug-in) when the
# third-party ROMs are present.
DEMO_ROWS=()
rom_rows() {
  local label=$1 rom=$2 core
  for core in "${CORE_LIST[@]}"; do
    if [[ ! -f $rom ]]; then
      DEMO_ROWS+=("| $label | $core | - | $DEMO_FRAMES | ROM not found | | |")
      FAILED=1
      return
    fi
    local vips=() proc=() peak=() verdict=ok ran_on=$core i
    for ((i = 1; i <= RUNS; i++)); do
      say "$label on $core, run $i of $RUNS"
      emulate "$core" "$rom" --frames "$DEMO_FRAMES"
      ran_on=$RUN_RAN_ON
      if [[ $RUN_OK == 0 ]]; then
        verdict="FAILED ($RUN_WHY)"
        break
      fi
      local window_us vis
      window_us=$(vi_window_us "$RUN_LOG")
      vis=$(dump_value "$RUN_DUMP" vis)
      vips+=("$(awk -v v="$vis" -v t="$window_us" 'BEGIN { if (t > 0) printf "%.3f", (v - 1) / (t / 1e6) }')")
      proc+=("$RUN_PROCESS_S")
      [[ $RUN_PEAK_KIB != n/a ]] && peak+=("$RUN_PEAK_KIB")
    done
    if [[ $verdict != ok ]]; then
      FAILED=1
      DEMO_ROWS+=("| $label | $core | $ran_on | $DEMO_FRAMES | $verdict | | |")
      continue
    fi
    local peak_mib
    peak_mib=$(printf '%s\n' "${peak[@]+"${peak[@]}"}" | sed '/^$/d' | median)
    [[ $peak_mib != n/a ]] && peak_mib=$(awk -v k="$peak_mib" 'BEGIN { printf "%.1f", k / 1024 }')
    DEMO_ROWS+=("| $label | $core | $ran_on | $DEMO_FRAMES | $(fmt "$(printf '%s\n' "${vips[@]}" | sed '/^$/d' | median)" %.1f) | $(fmt "$(printf '%s\n' "${proc[@]}" | median)" %.3f) | $peak_mib |")
  done
}
demo="$BIN/roms/demo.z64"
rom_rows demo "$demo"
TESTROMS=${TARVANE_TESTROMS_DIR:-$ROOT/../shared/testroms}
if [[ -d $TESTROMS/krom/RDP/16BPP ]]; then
  for rdp_rom in Triangle/ShadeTriangle320x240/Cycle1ShadeTriangle16BPP320X240.N64 \
                 Triangle/Cube/FillTriangle320x240/CubeFillTriangle16BPP320X240.N64 \
                 Triangle/Rotate/FillTriangle/LeftMajorTriangle320x240/RotateLeftMajorTriangle16BPP320X240.N64 \
                 Triangle/TextureTriangle/Cycle1TextureTriangleRGBA16B320x240/Cycle1TextureTriangle16BPPRGBA16B320X240.N64; do
    rom_rows "$(basename "$rdp_rom" .N64)" "$TESTROMS/krom/RDP/16BPP/$rdp_rom"
  done
fi

# ---- Savestates --------------------------------------------------------------
# Saving and loading a state of the demo ROM after 60 VIs, per core
# (bench/savestate/savestate_bench, each figure the median of RUNS): the
# whole save (content, compression, atomic write with its flushes), the
# whole load (reading, decompression, checks, applying), the file's size.
SAVESTATE_ROWS=()
savestate_bench="$BIN/bench/savestate_bench"
for core in "${CORE_LIST[@]}"; do
  if [[ ! -x $savestate_bench || ! -f $demo ]]; then
    SAVESTATE_ROWS+=("| demo | $core | - | savestate_bench or the demo ROM not built | | | |")
    FAILED=1
    break
  fi
  say "savestates of the demo on $core"
  ran_on=$core
  line=$("$savestate_bench" --core "$core" --runs "$RUNS" "$demo" 2>"$WORK/savestate.log" | grep '^savestate ' || true)
  if [[ -z $line ]] && grep -q "cannot be driven yet" "$WORK/savestate.log"; then
    # A core that is not built yet: its figures are the cached interpreter's.
    ran_on="interpreter (fallback)"
    line=$("$savestate_bench" --core interpreter --runs "$RUNS" "$demo" 2>"$WORK/savestate.log" | grep '^savestate ' || true)
  fi
  if [[ -z $line ]]; then
    SAVESTATE_ROWS+=("| demo | $core | $ran_on | FAILED | | | |")
    tail -n 5 "$WORK/savestate.log" | sed 's/^/  /' >&2
    FAILED=1
    continue
  fi
  field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$line"; }
  SAVESTATE_ROWS+=("| demo | $core | $ran_on | $(fmt "$(field save_ms)" %.1f) | $(fmt "$(field encode_ms)" %.1f) | $(fmt "$(field load_ms)" %.1f) | $(awk -v b="$(field file_bytes)" 'BEGIN { printf "%.1f", b / 1024 }') |")
done

# ---- Report ------------------------------------------------------------------
commit=$(git -C "$ROOT" describe --always --dirty 2>/dev/null || echo unknown)
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "Benchmarks of $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, nproc $(nproc)${cpu:+, $cpu}."
echo "Every figure is the median of $RUNS run(s)."
echo
echo "| workload | core | ran on | iterations | checksum | Minstr/s | VI/s | emulation s | process s | native s | slowdown | peak MiB |"
echo "|---|---|---|---:|---|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${ROWS[@]}"
echo
echo "| ROM | core | ran on | VIs | VI/s | process s | peak MiB |"
echo "|---|---|---|---:|---:|---:|---:|"
printf '%s\n' "${DEMO_ROWS[@]}"
echo
echo "| savestate of | core | ran on | save ms | in memory ms | load ms | file KiB |"
echo "|---|---|---|---:|---:|---:|---:|"
printf '%s\n' "${SAVESTATE_ROWS[@]}"
# ---- RSP interpreter: scalar against SIMD vector routines ---------------------
echo
say "RSP interpreter"
if [[ -x $BIN/bench/rsp_bench ]]; then
  "$BIN/bench/rsp_bench" || FAILED=1
else
  echo "rsp_bench not built ($BIN/bench/rsp_bench)"
  FAILED=1
fi
# ---- RDP rasteriser: a heavy scene on one thread and every core ---------------
echo
say "RDP rasteriser"
if [[ -x $BIN/bench/rdp_bench ]]; then
  "$BIN/bench/rdp_bench" || FAILED=1
else
  echo "rdp_bench not built ($BIN/bench/rdp_bench)"
  FAILED=1
fi
exit $FAILED
