#!/usr/bin/env bash
# Runs every test against an existing build, then the sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
status=0

echo "== unit, command-line, lab and window tests"
ctest --test-dir "$build_dir" --output-on-failure -j2 || status=1

for extra in scripts/tests.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  bash "$extra" "$build_dir" || status=1
done

exit $status
