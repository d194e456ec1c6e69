#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ under ASan and UBSan in
# build-fuzz/ and runs each for SECONDS (default 60) on a scratch copy of
# its seed corpus. Exits non-zero when any target finds a crash, a leak, a
# sanitizer report or an input slower than the per-input timeout, and
# names the file that holds the input.
#   tools/ci/fuzz.sh [SECONDS]
# FUZZ_JOBS=N runs N targets at once (default 1, one after the other; each
# takes one core), FUZZ_TARGETS="uci tree" only those, FUZZ_RUNS=N stops a
# target after N inputs if its time has not run out first, and
# FUZZ_BUILD_JOBS=N builds with N jobs (default 2). The command streams
# (commands, uci) are held to 1 KB inputs, some forty lines: every search
# of a line costs far more than a line of any other input.
set -uo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
jobs=${FUZZ_BUILD_JOBS:-2}
parallel=${FUZZ_JOBS:-1}
read -r -a targets <<<"${FUZZ_TARGETS:-commands pgn personality learn uci tree polyglot}"
runs=()
[ -n "${FUZZ_RUNS:-}" ] && runs=(-runs="$FUZZ_RUNS")

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DKIVO_SANITIZE=ON -DKIVO_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null || exit 1
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}" || exit 1

# absolute: a target is inside its scratch directory when it crashes
work=$PWD/build-fuzz/runs
rm -rf "$work"
mkdir -p "$work"

fuzz_one() {
  local t=$1 corpus="$work/corpus-$1" dict=()
  cp -r "fuzz/corpus/$t" "$corpus"
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  local max_len=4096
  case $t in commands | uci) max_len=1024 ;; esac
  build-fuzz/fuzz/"fuzz_$t" "${dict[@]}" "${runs[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=$max_len -print_final_stats=1 -artifact_prefix="$work/$t-" "$corpus" >"$work/$t.log" 2>&1
  echo $? >"$work/$t.status"
}

running=0
for t in "${targets[@]}"; do
  if [ "$parallel" -le 1 ]; then
    echo "== fuzz_$t: $seconds s"
    fuzz_one "$t"
  else
    fuzz_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
      wait -n
      running=$((running - 1))
    fi
  fi
done
wait

failed=0
for t in "${targets[@]}"; do
  [ "$parallel" -le 1 ] || echo "== fuzz_$t: $seconds s"
  status=$(cat "$work/$t.status")
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec)' "$work/$t.log"
  # the coverage reached: the last status line's cov: and ft:
  grep -E '^#[0-9]+[[:space:]].*cov: [0-9]+ ft: [0-9]+' "$work/$t.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+'
  crashes=$(ls "$work/$t-"* 2>/dev/null)
  if [ "$status" -ne 0 ] || [ -n "$crashes" ]; then
    failed=1
    echo "fuzz_$t FAILED (exit $status); log: $work/$t.log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|fuzz check failed)' "$work/$t.log" | head -5
    for f in $crashes; do echo "crashing input: $f"; done
  fi
done
exit $failed
