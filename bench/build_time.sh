#!/usr/bin/env bash
# Cold build time of kalmo_macros next to a syn+quote reference macro crate.
#
#   bench/build_time.sh [RUNS]        (default 5 runs)
#
# Each run builds, from `cargo clean`, both crates in both profiles at `-j 2`
# and at all cores, interleaved (run 1 of everything, then run 2, ...), so a
# slow phase of the machine hits both crates alike. Prints the median wall
# time of each configuration and the ratio kalmo_macros / reference.
# Environment: JOBS="2 15" overrides the job counts, PROFILES="release dev"
# the profiles, CRATES="kalmo_macros" the crates; CXXFLAGS and KALMO_UNITY
# are passed through to build.rs as usual.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
runs="${1:-5}"
cores="$(nproc)"
jobs_list="${JOBS:-2 $cores}"
profiles="${PROFILES:-release dev}"
export PATH="$HOME/.cargo/bin:$PATH"
work="$(mktemp -d "${TMPDIR:-/tmp}/kalmo-build-time.XXXXXX")"
trap 'rm -rf "$work"' EXIT

offline=(--offline
  --config 'source.crates-io.replace-with="debian"'
  --config 'source.debian.directory="/usr/share/cargo/registry"')

declare -A manifest=(
  [kalmo_macros]="$root/Cargo.toml"
  [syn_reference]="$here/reference/syn_macro/Cargo.toml"
)
crates="${CRATES:-kalmo_macros syn_reference}"

# Fetch nothing during the timed runs: resolve the reference's lock file once.
cargo generate-lockfile -q --manifest-path "${manifest[syn_reference]}" "${offline[@]}"

one_build() {  # crate profile jobs -> seconds on stdout
  local crate="$1" profile="$2" jobs="$3"
  local target="$work/target-$crate"
  cargo clean -q --manifest-path "${manifest[$crate]}" --target-dir "$target" 2>/dev/null || true
  local flag=()
  [ "$profile" = release ] && flag=(--release)
  /usr/bin/time -f %e -o "$work/t" \
    cargo build -q "${flag[@]}" -j "$jobs" --manifest-path "${manifest[$crate]}" \
    --target-dir "$target" "${offline[@]}" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "build of $crate failed" >&2; exit 1; }
  cat "$work/t"
}

echo "cold builds, $runs interleaved runs, $cores cores, $(c++ --version | head -1)"
for ((r = 1; r <= runs; r++)); do
  for jobs in $jobs_list; do
    for profile in $profiles; do
      for crate in $crates; do
        t="$(one_build "$crate" "$profile" "$jobs")"
        echo "$crate $profile $jobs $t" >>"$work/times"
      done
    done
  done
  echo "  run $r done" >&2
done

median() {  # crate profile jobs
  awk -v c="$1" -v p="$2" -v j="$3" '$1==c && $2==p && $3==j {print $4}' "$work/times" |
    sort -g | awk '{a[NR]=$1} END {if (NR == 0) exit; if (NR%2) print a[(NR+1)/2]; else printf "%.2f\n", (a[NR/2]+a[NR/2+1])/2}'
}

printf '\n%-8s %-5s %14s %14s %7s\n' profile jobs kalmo_macros syn_reference ratio
for jobs in $jobs_list; do
  for profile in $profiles; do
    k="$(median kalmo_macros "$profile" "$jobs")"
    s="$(median syn_reference "$profile" "$jobs")"
    ratio=-
    [ -n "$k" ] && [ -n "$s" ] && ratio="$(awk -v a="$k" -v b="$s" 'BEGIN{printf "%.2f", a/b}')"
    printf '%-8s %-5s %13ss %13ss %7s\n' "$profile" "$jobs" "${k:--}" "${s:--}" "$ratio"
  done
done
