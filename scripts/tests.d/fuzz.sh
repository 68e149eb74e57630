#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time, seeded from tests/fixtures/fuzz/<target>/. A crash leaves its
# input under <build>/fuzz/artifacts/; copy it into the seed folder as a
# regression input once the fault is fixed.
#
#   scripts/tests.d/fuzz.sh [build-dir]
#   HOPWISE_FUZZ_SECONDS=20  seconds per target (0: only replay the seeds)
#   HOPWISE_FUZZ_JOBS=2      targets run at the same time
# Cost on two cores: about a minute to build, about a minute to run. The
# build is its own CMake folder, <build-dir>/fuzz/build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
out="$build_dir/fuzz"
seconds="${HOPWISE_FUZZ_SECONDS:-20}"
jobs="${HOPWISE_FUZZ_JOBS:-2}"
cxx="${HOPWISE_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++

# One target per tests/fuzz/fuzz_*.cpp, built by CMake from the layer
# libraries (HOPWISE_BUILD_FUZZ, tests/fuzz/CMakeLists.txt).
targets=()
for f in tests/fuzz/fuzz_*.cpp; do t=$(basename "$f" .cpp); targets+=("${t#fuzz_}"); done

mkdir -p "$out/artifacts" "$out/corpus"
cc="${cxx/clang++/clang}"
cmake -S . -B "$out/build" -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_FLAGS_FUZZ="-g -O1 -fno-sanitize-recover=undefined" -DCMAKE_C_FLAGS_FUZZ="-g -O1" \
  -DHOPWISE_SANITIZE=address,undefined -DHOPWISE_BUILD_FUZZ=ON -DHOPWISE_BUILD_TESTS=OFF >"$out/configure.log" 2>&1 ||
  { tail -n 40 "$out/configure.log"; exit 1; }
cmake --build "$out/build" -j"${HOPWISE_FUZZ_BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}" >"$out/build.log" 2>&1 ||
  { tail -n 60 "$out/build.log"; exit 1; }

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run_target() {
  local t=$1 seeds="tests/fixtures/fuzz/$1" corpus="$out/corpus/$1"
  mkdir -p "$corpus" "$seeds"
  local max_len=4096
  [[ $t == format ]] && max_len=256  # each verb may pad up to a megabyte
  [[ $t == report ]] && max_len=16384  # room for a whole small report
  if ((seconds == 0)); then
    "$out/build/fuzz/fuzz_$t" -runs=0 "$seeds" >"$out/$t.log" 2>&1
  else
    "$out/build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" "$corpus" "$seeds" \
      >"$out/$t.log" 2>&1
  fi
}

status=0
declare -A running=()
report() {
  local t=$1 rc=$2
  if ((rc == 0)); then
    echo "fuzz $t: ok ($(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$out/$t.log" | grep -Eo '[0-9]+$' || echo seeds) runs)"
  else
    echo "fuzz $t: FAILED (exit $rc), log $out/$t.log"
    tail -n 40 "$out/$t.log"
    status=1
  fi
}
for t in "${targets[@]}"; do
  while ((${#running[@]} >= jobs)); do
    for p in "${!running[@]}"; do
      if ! kill -0 "$p" 2>/dev/null; then
        rc=0; wait "$p" || rc=$?
        report "${running[$p]}" "$rc"
        unset "running[$p]"
      fi
    done
    sleep 0.5
  done
  run_target "$t" &
  running[$!]=$t
done
for p in "${!running[@]}"; do
  rc=0; wait "$p" || rc=$?
  report "${running[$p]}" "$rc"
done
exit $status
