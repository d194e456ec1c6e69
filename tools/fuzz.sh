#!/usr/bin/env bash
# Builds the four libFuzzer targets with clang++ under ASan and UBSan in
# build-fuzz/ and runs each for SECONDS (default 60), one after the other,
# on a scratch copy of its seed corpus. Exits non-zero when any target
# finds a crash, a leak, a sanitizer report or an input slower than the
# per-input timeout, and names the file that holds the input.
#   tools/fuzz.sh [SECONDS]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
jobs=${FUZZ_BUILD_JOBS:-2}
targets=(commands pgn personality learn)

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DKIVO_SANITIZE=ON -DKIVO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}" || exit 1

# absolute: a target is inside its scratch directory when it crashes
work=$PWD/build-fuzz/runs
rm -rf "$work"
mkdir -p "$work"
failed=0
for t in "${targets[@]}"; do
  corpus="$work/corpus-$t"
  cp -r "fuzz/corpus/$t" "$corpus"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  echo "== fuzz_$t: $seconds s"
  build-fuzz/fuzz/"fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$work/$t-" "$corpus" >"$work/$t.log" 2>&1
  status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$work/$t.log"
  crashes=$(ls "$work/$t-"* 2>/dev/null)
  if [ $status -ne 0 ] || [ -n "$crashes" ]; then
    failed=1
    echo "fuzz_$t FAILED (exit $status); log: $work/$t.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$work/$t.log" | head -5
    for f in $crashes; do echo "crashing input: $f"; done
  fi
done
exit $failed
