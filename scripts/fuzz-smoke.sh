#!/usr/bin/env bash
# Builds the libFuzzer targets (CMake preset `fuzz`, build-fuzz/) and runs
# each for a short fixed time, starting from its committed seed corpus
# (fuzz/corpus/<target>, read only: new inputs go to a scratch directory).
# KALMO_FUZZ_SECONDS sets the time per target (default 20).
# Needs clang with libFuzzer: Debian's clang-16 and libclang-rt-16-dev
# (clang-15 or the default clang also do).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${KALMO_FUZZ_SECONDS:-20}
jobs=${KALMO_JOBS:-$(nproc)}

cxx=
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
for candidate in clang++-16 clang++-15 clang++; do
  if command -v "$candidate" >/dev/null &&
    "$candidate" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
    cxx=$candidate
    break
  fi
done
if [ -z "$cxx" ]; then
  echo "no clang with libFuzzer found (apt-get install clang-16 libclang-rt-16-dev)" >&2
  exit 1
fi

echo "== fuzz targets with $cxx (build-fuzz/)"
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build --preset fuzz -j "$jobs"

failed=0
for target in "$root"/build-fuzz/fuzz/kalmo_*_fuzz; do
  name=$(basename "$target")
  short=${name#kalmo_}
  short=${short%_fuzz}
  scratch="$probe/$short"
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  echo "== $name: ${seconds}s"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" \
    "$scratch/corpus" "$root/fuzz/corpus/$short" >"$scratch/log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$scratch/log" || true
  else
    failed=1
    tail -n 40 "$scratch/log"
    for artifact in "$scratch"/artifacts/*; do
      [ -e "$artifact" ] || continue
      echo "-- reproducer $(basename "$artifact") (base64):"
      base64 "$artifact" | head -c 4000
      echo
    done
  fi
done
[ "$failed" -eq 0 ] && echo "fuzz smoke: all targets clean"
exit "$failed"
