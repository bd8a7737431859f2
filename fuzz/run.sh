#!/usr/bin/env bash
# Builds the fuzz targets (clang; libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer in every library they reach) and runs each for
# SECONDS (default 60), or for N executions. Fails on the first crash; the
# crashing input is left in the build folder as crash-* and belongs in
# fuzz/corpus/TARGET/ once fixed.
#   fuzz/run.sh [SECONDS | --runs=N] [--max-len=BYTES] [--keep] [TARGET...]
# A campaign: every target for ten million executions, each input that
# raised coverage kept in fuzz/corpus/TARGET/ (libFuzzer's merge):
#   fuzz/run.sh --runs=10000000 --keep
# (a slow target reaches that count sooner on short inputs: --max-len=512)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${QUIBEL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
budget=(-max_total_time=60)
what="60 s"
keep=false
while [ $# -gt 0 ]; do
  case "$1" in
    --runs=*) budget=(-runs="${1#--runs=}"); what="${1#--runs=} runs" ;;
    --max-len=*) budget+=(-max_len="${1#--max-len=}") ;;
    --keep) keep=true ;;
    [0-9]*) budget=(-max_total_time="$1"); what="$1 s" ;;
    *) break ;;
  esac
  shift
done
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIBEL_BUILD_FUZZ=ON -DQUIBEL_BUILD_UI=OFF -DQUIBEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$BUILD"/fuzz/*_fuzzer; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi

# The seeds: the kept regression inputs plus the examples, shaped for each target.
seed() {  # seed TARGET FOLDER
  local target="$1" folder="$2"
  mkdir -p "$folder"
  [ -d "$ROOT/fuzz/corpus/$target" ] && cp "$ROOT/fuzz/corpus/$target"/* "$folder"/ 2>/dev/null || true
  local i=0
  for example in "$ROOT"/examples/*.txt; do
    i=$((i + 1))
    case "$target" in
      reformat_fuzzer) { printf '\x3f\x48\x0c\x14\x10\x01--\xef\xbc\x8f2024\xe5\xb9\xb4-- \r\n'; cat "$example"; } > "$folder/example$i" ;;
      command_line_fuzzer) printf -- '--limit=40\0--unwrap\0--signature=%s\0-o\0out' "$example" > "$folder/example$i" ;;
      smart_fuzzer) { printf '\x09\x28'; cat "$example"; } > "$folder/example$i" ;;
      settings_fuzzer) printf '\x83\0\0\0\1\0\0\0\0\0\0\0\1\0\0\0\1\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\1\0\0\0--' > "$folder/example$i" ;;
      *) cp "$example" "$folder/example$i" ;;
    esac
  done
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
  binary="$BUILD/fuzz/$target"
  seed "$target" "$work/$target"
  echo "== $target: $what"
  if ! (cd "$BUILD" && "$binary" "${budget[@]}" -print_final_stats=1 "$work/$target" \
        > "$work/$target.log" 2>&1); then
    status=1
    tail -40 "$work/$target.log"
  fi
  grep -E "^(#[0-9]+ *DONE|stat::number_of_executed_units|stat::peak_rss_mb|Done)" "$work/$target.log" | tail -3
  grep -E "cov: [0-9]+" -o "$work/$target.log" | tail -1
  if $keep && [ $status -eq 0 ]; then
    # Only what raises coverage over the kept corpus joins it.
    mkdir -p "$ROOT/fuzz/corpus/$target"
    (cd "$BUILD" && "$binary" -merge=1 "$ROOT/fuzz/corpus/$target" "$work/$target" > "$work/$target.merge.log" 2>&1)
    grep -E "MERGE-OUTER: [0-9]+ new files" "$work/$target.merge.log" || true
  fi
done
exit $status
