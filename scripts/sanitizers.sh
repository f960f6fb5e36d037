#!/usr/bin/env bash
# The core, the unit tests, the fault-injection tests and the fuzz replays
# under AddressSanitizer + UndefinedBehaviorSanitizer (CMake preset `asan`,
# build-asan/), then
# kalmo-expand under valgrind over the CLI test inputs (build-valgrind/).
# KALMO_JOBS limits the parallelism (default: nproc).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${KALMO_JOBS:-$(nproc)}

echo "== ASan + UBSan: configure and build (build-asan/)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
echo "== ASan + UBSan: unit, fault and fuzz replay tests"
ctest --preset asan -j "$jobs"

echo "== valgrind: kalmo-expand over tests/cli/*.rs (build-valgrind/)"
if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed (apt-get install valgrind)" >&2
  exit 1
fi
cmake -S "$root" -B "$root/build-valgrind" -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O1 -g" -DKALMO_BUILD_TESTS=OFF >/dev/null
if ! ninja -C "$root/build-valgrind" -t targets all | grep -q '^kalmo-expand:'; then
  echo "no kalmo-expand target yet: skipping valgrind"
  exit 0
fi
ninja -C "$root/build-valgrind" -j "$jobs" kalmo-expand
checked=0
# The CLI inputs, and the trybuild input the CLI test of refused tokens reads.
for input in "$root"/tests/cli/*.rs "$root"/tests/e2e/full/tests/ui/token_errors.rs; do
  [ -e "$input" ] || continue
  # The tool's own exit status (1 for an input with errors) is not the
  # point; valgrind exits 99 on any memory error or leak.
  status=0
  valgrind -q --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect \
    "$root/build-valgrind/kalmo-expand" "$input" >/dev/null 2>"$root/build-valgrind/valgrind.log" || status=$?
  if [ "$status" -eq 99 ]; then
    cat "$root/build-valgrind/valgrind.log" >&2
    echo "valgrind found errors in kalmo-expand $input" >&2
    exit 1
  fi
  checked=$((checked + 1))
done
echo "valgrind: $checked inputs clean"
