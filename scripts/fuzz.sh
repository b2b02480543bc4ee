#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-fuzz and runs each for a while.
#
#   scripts/fuzz.sh [-t SECONDS] [-j PARALLEL] [TARGET ...]
#
#   -t SECONDS   how long each target runs (default 60)
#   -j PARALLEL  how many targets run at once (default 4)
#   TARGET       some of: number_format level_data preferences settings input_script
#                animation_controller command_line level_file (default: all)
#
# Each target starts from its seeds (fuzz/<target>/seeds, the assets its seed_assets names and
# its regressions) and keeps the corpus it grows in build-fuzz/corpus/<target>. Every input
# that makes a target crash, hang (-timeout), leak or run out of memory (-rss_limit_mb) is
# copied to fuzz/<target>/regressions/, where ./test.sh runs it as a ctest from then on:
# commit it with the fix. The summary gives each target's executions and rate.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
parallel=4
while getopts "t:j:h" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(number_format level_data preferences settings input_script animation_controller command_line
     level_file)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  [ -f "fuzz/$t/${t}_fuzz.cpp" ] || { echo "fuzz: no target '$t' (${all[*]})" >&2; exit 2; }
done

./scripts/setup.sh --fuzz
out=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVL_FUZZ=ON -DVL_BUILD_TESTS=OFF -DVL_BUILD_BENCH=OFF >/dev/null
cmake --build "$out" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

run_one() {
  local t=$1 seconds=$2 out=$3
  local corpus=$out/corpus/$t artifacts=$out/artifacts/$t/ log=$out/logs/$t.log
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  # An empty folder does not survive a clone: only the folders that exist are passed.
  local seeds=() d
  for d in "fuzz/$t/seeds" "fuzz/$t/regressions"; do [ -d "$d" ] && seeds+=("$d"); done
  if [ -f "fuzz/$t/seed_assets" ]; then
    while read -r glob; do
      [ -n "$glob" ] && for f in $glob; do [ -f "$f" ] && cp -n "$f" "$corpus/"; done
    done <"fuzz/$t/seed_assets"
  fi
  # A finding stops the target; the summary says which and where the input went.
  "$out/fuzz/${t}_fuzz" "$corpus" "${seeds[@]}" -dict="fuzz/$t/$t.dict" \
    -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || true
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c "run_one {} $seconds $out"

status=0
printf '%-22s %14s %10s %12s  %s\n' target executions seconds "exec/s" findings
for t in "${targets[@]}"; do
  log=$out/logs/$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  found=()
  for a in "$out/artifacts/$t"/*; do
    [ -f "$a" ] || continue
    name=$(basename "$a")
    cp "$a" "fuzz/$t/regressions/$name"
    rm "$a"
    found+=("fuzz/$t/regressions/$name")
  done
  if [ ${#found[@]} -gt 0 ]; then
    status=1
    findings="${found[*]} (see $log)"
  elif ! grep -q '^Done ' "$log"; then
    status=1
    findings="stopped early (see $log)"
  else
    findings=none
  fi
  printf '%-22s %14s %10s %12s  %s\n' "$t" "${runs:-?}" "${time:-?}" "${rate:-?}" "$findings"
done
exit $status
