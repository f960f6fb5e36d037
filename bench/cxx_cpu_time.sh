#!/usr/bin/env bash
# C++ compile cost of the crate: the CPU time (user + system) summed over
# the compiler processes that build.rs starts in a cold release build.
#
#   bench/cxx_cpu_time.sh [RUNS] [OTHER_CHECKOUT ...]
#
# Builds this checkout and each other one (a `git worktree` or `git archive`
# of another commit) RUNS times (default 3), interleaved, at JOBS cargo jobs
# (default 2, which makes two unity files), with a CXX wrapper that records
# each compiler process under /usr/bin/time. Prints every run and the median
# per checkout, and the ratio of each other checkout to this one. CPU time
# moves far less with other work on the machine than wall time does.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
runs="${1:-3}"
shift || true
jobs="${JOBS:-2}"
cxx="${CXX:-c++}"
export PATH="$HOME/.cargo/bin:$PATH"
work="$(mktemp -d "${TMPDIR:-/tmp}/kalmo-cxx-cpu.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cat >"$work/cxx" <<EOF
#!/bin/sh
exec /usr/bin/time -f "%U %S" -a -o "\$KALMO_CXX_TIME_LOG" $cxx "\$@"
EOF
chmod +x "$work/cxx"

trees=("$root" "$@")
for ((r = 1; r <= runs; r++)); do
  for i in "${!trees[@]}"; do
    tree="${trees[$i]}"
    log="$work/time-$i-$r"
    : >"$log"
    rm -rf "$work/target-$i"
    KALMO_CXX_TIME_LOG="$log" CXX="$work/cxx" \
      cargo build -q --release -j "$jobs" --offline \
      --manifest-path "$tree/Cargo.toml" --target-dir "$work/target-$i" \
      >"$work/build.log" 2>&1 ||
      { cat "$work/build.log" >&2; echo "build of $tree failed" >&2; exit 1; }
    awk -v t="$tree" -v r="$r" '{s += $1 + $2; n++}
      END {printf "%s run %d: %.2f s CPU in %d compiler processes\n", t, r, s, n}' "$log"
    awk '{s += $1 + $2} END {printf "%.2f\n", s}' "$log" >>"$work/sums-$i"
  done
done

median() { sort -n "$1" | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
base="$(median "$work/sums-0")"
echo "median, $runs runs, -j $jobs, $($cxx --version | head -1):"
for i in "${!trees[@]}"; do
  m="$(median "$work/sums-$i")"
  awk -v t="${trees[$i]}" -v m="$m" -v b="$base" \
    'BEGIN {printf "  %-40s %6.2f s  (%.2f x this checkout)\n", t, m, m / b}'
done
