#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a
# bounded time, seeded from tests/fixtures/fuzz/<target>/. A crash leaves its
# input under <build>/fuzz/artifacts/; copy it into the seed folder as a
# regression input once the fault is fixed.
#
#   scripts/tests.d/fuzz.sh [build-dir]
#   HOPWISE_FUZZ_SECONDS=20  seconds per target (0: only replay the seeds)
#   HOPWISE_FUZZ_JOBS=2      targets run at the same time
# Cost on two cores: about a minute to build, about a minute to run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-build}"
out="$build_dir/fuzz"
seconds="${HOPWISE_FUZZ_SECONDS:-20}"
jobs="${HOPWISE_FUZZ_JOBS:-2}"
cxx="${HOPWISE_FUZZ_CXX:-clang++-14}"
command -v "$cxx" >/dev/null || cxx=clang++

targets=(replies hops json_string wrap sanitize format report watch)
# The engine units the targets reach (and what those pull in), by folder/name.
units=(text/format text/utf8 text/visible text/strings text/text_table report/json text/i18n text/locale_unix report/causes probe/command
       probe/cancel probe/stats probe/dialect probe/probe_read probe/probe_unix probe/probe_env report/render report/report
       report/report_files report/paths report/trace_end engine/evidence engine/groups engine/classify engine/conclude
       engine/outage engine/rejudge report/report_read report/report_parse
       report/table_text report/temp_files report/watch_summary report/watch_json
       report/watch_read report/watch_journal report/watch_render)

mkdir -p "$out/obj" "$out/artifacts" "$out/corpus"
flags=(-std=c++20 -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined
       -fno-sanitize-recover=undefined -I. -Itests/fuzz)
read -r -a re2_flags <<<"$(pkg-config --cflags --libs re2)"

# Object files of the engine units, instrumented for coverage; rebuilt when
# the source or any engine header is newer.
newest_header=$(ls -t text/*.h report/*.h probe/*.h engine/*.h | head -n1)
pids=()
for u in "${units[@]}"; do
  obj="$out/obj/${u//\//_}.o"
  if [[ ! -e "$obj" || "$u.cpp" -nt "$obj" || "$newest_header" -nt "$obj" ]]; then
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$u.cpp" -o "$obj" &
    pids+=($!)
    if ((${#pids[@]} >= 2)); then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  fi
done
for p in "${pids[@]}"; do wait "$p"; done
objs=()
for u in "${units[@]}"; do objs+=("$out/obj/${u//\//_}.o"); done

for t in "${targets[@]}"; do
  bin="$out/fuzz_$t"
  src="tests/fuzz/fuzz_$t.cpp"
  if [[ ! -e "$bin" || "$src" -nt "$bin" || tests/fuzz/fuzz_utf8.h -nt "$bin" ]] ||
     [[ -n "$(find "$out/obj" -name '*.o' -newer "$bin" -print -quit)" ]]; then
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$src" "${objs[@]}" "${re2_flags[@]}" -pthread -o "$bin"
  fi
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run_target() {
  local t=$1 seeds="tests/fixtures/fuzz/$1" corpus="$out/corpus/$1"
  mkdir -p "$corpus" "$seeds"
  local max_len=4096
  [[ $t == format ]] && max_len=256  # each verb may pad up to a megabyte
  [[ $t == report ]] && max_len=16384  # room for a whole small report
  [[ $t == watch ]] && max_len=16384  # room for a small watch
  if ((seconds == 0)); then
    "$out/fuzz_$t" -runs=0 "$seeds" >"$out/$t.log" 2>&1
  else
    "$out/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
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
