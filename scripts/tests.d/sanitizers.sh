#!/usr/bin/env bash
# Builds the unit tests twice more, with AddressSanitizer + UndefinedBehavior-
# Sanitizer and with ThreadSanitizer, and runs them: every unit test under
# ASan/UBSan, the concurrent ones (command, run, state, stress, the watch's
# monitor and session) under TSan.
# Any report fails the script.
#
#   scripts/tests.d/sanitizers.sh [build-dir]
# The sanitizer builds live next to the given build dir (build-asan,
# build-tsan), or under /tmp when it has no usable parent.
#   HOPWISE_SANITIZERS="asan tsan"  which of the two to run
# Cost on two cores: about 5 min to build and 1.5 min to run ASan, under a
# minute for TSan and about one more for the watch's tests, which wait on rounds.
set -euo pipefail
cd "$(dirname "$0")/../.."
src="$PWD"
build_dir="${1:-build}"
parent="$(cd "$(dirname "$build_dir")" 2>/dev/null && pwd || true)"
[[ -n "$parent" && -w "$parent" ]] || parent=/tmp
jobs="${HOPWISE_SANITIZE_JOBS:-2}"
which=" ${HOPWISE_SANITIZERS:-asan tsan} "

# A test program is named after its folder and file: tests/unit/probe/command_test.cpp
# builds probe_command_test.
unit_tests=()
for f in tests/unit/*/*_test.cpp; do unit_tests+=("$(basename "$(dirname "$f")")_$(basename "$f" .cpp)"); done
tsan_tests=()
for t in probe/command_test probe/ping_stream_test engine/run_test ui/ui_state_test engine/stress_test \
  engine/watch_monitor_test engine/watch_session_test; do
  [[ -e "tests/unit/$t.cpp" ]] && tsan_tests+=("${t//\//_}")
done

configure_and_build() {  # dir, sanitizers, targets...
  local dir=$1 san=$2
  shift 2
  # Light optimisation and line tables only: enough for readable reports,
  # and much cheaper to compile than the release flags with full debug info.
  cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" \
    -DCMAKE_C_FLAGS_SANITIZE="-O1 -g1" -DHOPWISE_SANITIZE="$san" >/dev/null
  cmake --build "$dir" -j"$jobs" --target "$@" >"$dir/build.log" 2>&1 || {
    tail -n 60 "$dir/build.log"
    return 1
  }
}

status=0
run_all() {  # dir, label, tests...
  local dir=$1 label=$2
  shift 2
  local t
  for t in "$@"; do
    local log="$dir/$t.log"
    local start=$SECONDS
    if HOPWISE_TEST_DIR="$src/tests" "$dir/tests/$t" --gtest_brief=1 >"$log" 2>&1; then
      echo "$label $t: ok ($((SECONDS - start)) s)"
    else
      echo "$label $t: FAILED, log $log"
      grep -E -A30 'ERROR: (Address|Leak|Thread)Sanitizer|WARNING: ThreadSanitizer|runtime error|\[  FAILED  \]' "$log" | head -n 80
      status=1
    fi
  done
}

# Findings abort the test program, so no report can pass unnoticed.
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

asan="$parent/build-asan"
start=$SECONDS
if [[ $which != *" asan "* ]]; then
  echo "-- ASan+UBSan skipped"
elif echo "-- ASan+UBSan build in $asan" && configure_and_build "$asan" address,undefined "${unit_tests[@]}"; then
  echo "   built in $((SECONDS - start)) s"
  run_all "$asan" asan "${unit_tests[@]}"
else
  echo "asan: build FAILED"
  status=1
fi

tsan="$parent/build-tsan"
start=$SECONDS
if [[ $which != *" tsan "* ]]; then
  echo "-- TSan skipped"
elif echo "-- TSan build in $tsan" && ((${#tsan_tests[@]} == 0)); then
  echo "   no concurrency tests present"
elif configure_and_build "$tsan" thread "${tsan_tests[@]}"; then
  echo "   built in $((SECONDS - start)) s"
  run_all "$tsan" tsan "${tsan_tests[@]}"
else
  echo "tsan: build FAILED"
  status=1
fi
exit $status
