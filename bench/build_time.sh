#!/usr/bin/env bash
# Cold build time of kalmo_macros next to reference macro crates, and what
# its C++ core costs.
#
#   bench/build_time.sh [RUNS] [OTHER_CHECKOUT]     (default 5 runs)
#
# One interleaved run (run 1 of every build, then run 2, ...; a slow phase
# of the machine hits every crate alike) measures, from `cargo clean`:
#   (a) the C++ compile cost: the CPU time (user + sys) of the compiler
#       processes that build.rs starts, summed, in the release builds; for
#       this checkout and, given OTHER_CHECKOUT (e.g. a worktree of an older
#       main), for that one too, side by side;
#   (b) cold builds, release and dev, at each job count, of kalmo_macros,
#       OTHER_CHECKOUT's kalmo_macros, this checkout's sources with the
#       build script of 52ee9c6, which drove the compiler by hand before
#       `cc` was used (what today's build script gains or costs against
#       it), and the references
#       in bench/reference/: syn 2 (`full`) + quote, syn 1 (`full`) + quote,
#       venial + quote, a proc-macro crate with no dependencies, and one
#       whose C++ side is a single function built by `cc` (the floor of
#       this design: `cc`, a build script, the bridge); each as the
#       dependency of an otherwise empty library, as users build it;
#   (c) a graph that already builds syn 2 (a library using a syn-2 macro
#       crate): what adding kalmo_macros costs, next to what adding a second
#       syn-2 attribute macro costs.
# Prints the median of each figure.
#
# Environment: JOBS="2 15" overrides the job counts (default: 2 and all
# cores), PROFILES="release dev" the profiles, CRATES="kalmo_macros ..." the
# crates of (b) (names as printed), GRAPH=0 leaves out (c). KALMO_BENCH_CXX
# is the compiler every kalmo_macros build uses (default c++); CXXFLAGS and
# KALMO_UNITY are passed through to build.rs as usual. Crates come offline
# from Debian's registry (/usr/share/cargo/registry) and the vendored
# sources (KALMO_VENDOR, default ../shared/vendor next to the checkout).
# KALMO_BENCH_KEEP=FILE keeps the raw figures (crate profile jobs seconds
# cpu-seconds compiler-runs probe-cpu-seconds, one line per build).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
runs="${1:-5}"
other="${2:-}"
cores="$(nproc)"
jobs_list="${JOBS:-2 $cores}"
profiles="${PROFILES:-release dev}"
registry="${KALMO_CARGO_REGISTRY:-/usr/share/cargo/registry}"
vendor="${KALMO_VENDOR:-$root/../shared/vendor}"
cxx="${KALMO_BENCH_CXX:-c++}"
export PATH="$HOME/.cargo/bin:$PATH"
# Users get every crate measured here from a registry, which cargo never
# compiles incrementally; as the root package (or a path dependency) of a
# dev build it would be, at about 0.5 s more for kalmo_macros' build script
# and bridge. So no build here is incremental.
export CARGO_INCREMENTAL=0
work="$(mktemp -d "${TMPDIR:-/tmp}/kalmo-build-time.XXXXXX")"
trap 'rm -rf "$work"' EXIT
keep="${KALMO_BENCH_KEEP:-}"  # a file to copy the raw figures to

if [ -n "$other" ]; then
  other="$(cd "$other" && pwd)"
  [ -f "$other/Cargo.toml" ] || { echo "$other has no Cargo.toml" >&2; exit 2; }
fi
[ -d "$vendor" ] || { echo "no vendored crates at $vendor (set KALMO_VENDOR)" >&2; exit 2; }

# One directory source with Debian's crates and the vendored ones (cargo
# replaces crates.io by a single source).
mkdir -p "$work/crates"
for dir in "$registry"/*/ "$vendor"/*/; do
  ln -sfn "${dir%/}" "$work/crates/$(basename "$dir")"
done
offline=(--offline
  --config 'source.crates-io.replace-with="local"'
  --config "source.local.directory=\"$work/crates\"")

# The compiler wrapper of the kalmo_macros builds: each compiler process
# appends its own CPU time to $KALMO_BENCH_CPU_LOG. Its name ends in the
# compiler's, from which build.rs (like `cc`) tells the compiler family.
wrapper="$work/timed-$(basename "${cxx%% *}")"
cat >"$wrapper" <<EOF
#!/bin/sh
exec /usr/bin/time -a -o "\$KALMO_BENCH_CPU_LOG" -f "%U %S %C" $cxx "\$@"
EOF
chmod +x "$wrapper"

# This checkout's sources with the last build script that drove the
# compiler by hand, without `cc`.
hand_build_rev=52ee9c6
mkdir -p "$work/hand_build"
git -C "$root" show "$hand_build_rev:build.rs" >"$work/hand_build/build.rs"
git -C "$root" show "$hand_build_rev:Cargo.toml" | sed '/^links = /d' >"$work/hand_build/Cargo.toml"
ln -s "$root/src" "$work/hand_build/src"

declare -A manifest=(
  [kalmo_macros]="$root/Cargo.toml"
  [kalmo_hand_build]="$work/hand_build/Cargo.toml"
  [syn2_reference]="$here/reference/syn2_macro/Cargo.toml"
  [syn1_reference]="$here/reference/syn_macro/Cargo.toml"
  [venial_reference]="$here/reference/venial_macro/Cargo.toml"
  [empty_reference]="$here/reference/empty_macro/Cargo.toml"
  [cc_floor_reference]="$here/reference/cc_floor_macro/Cargo.toml"
)
kalmo_like="kalmo_macros kalmo_hand_build"
default_crates="kalmo_macros kalmo_hand_build syn2_reference syn1_reference venial_reference empty_reference cc_floor_reference"
if [ -n "$other" ]; then
  # A copy of its committed tree, so that nothing is written into the other
  # checkout (and its build directories are not copied).
  mkdir -p "$work/other"
  if git -C "$other" rev-parse -q --verify HEAD >/dev/null 2>&1; then
    git -C "$other" archive --format=tar HEAD | tar -x -C "$work/other"
  else
    cp -r "$other/." "$work/other/"
  fi
  manifest[other_checkout]="$work/other/Cargo.toml"
  kalmo_like="$kalmo_like other_checkout"
  default_crates="kalmo_macros other_checkout ${default_crates#kalmo_macros }"
fi
crates="${CRATES:-$default_crates}"

# Each crate of (b) is built as users get it: as a dependency of a library
# that does nothing else. A proc-macro crate built as the root package
# would have its own Rust compiled at the profile's optimisation level
# (opt-level 3 in release), while as a dependency it is compiled for the
# host without optimisation, as `build-override` says.
for crate in $crates; do
  dir="$(dirname "${manifest[$crate]}")"
  package="$(sed -n 's/^name = "\(.*\)"/\1/p' "${manifest[$crate]}" | head -1)"
  mkdir -p "$work/user_$crate/src"
  echo 'pub fn answer() -> u32 { 42 }' >"$work/user_$crate/src/lib.rs"
  cat >"$work/user_$crate/Cargo.toml" <<EOF
[package]
name = "user_of_$crate"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
macro_crate = { path = "$dir", package = "$package" }

[workspace]
EOF
  manifest[$crate]="$work/user_$crate/Cargo.toml"
done

# (c): a library whose graph builds syn 2 through a macro crate, alone, with
# kalmo_macros, and with a second syn-2 attribute macro.
graphs=""
if [ "${GRAPH:-1}" != 0 ]; then
  cp -r "$here/reference/syn2_macro" "$work/syn2_macro_b"
  sed -i 's/^name = "syn2_macro"/name = "syn2_macro_b"/' "$work/syn2_macro_b/Cargo.toml"
  rm -rf "$work/syn2_macro_b/target" "$work/syn2_macro_b/Cargo.lock"
  write_graph() {  # name extra-dependency-line
    mkdir -p "$work/$1/src"
    echo 'pub fn answer() -> u32 { 42 }' >"$work/$1/src/lib.rs"
    cat >"$work/$1/Cargo.toml" <<EOF
[package]
name = "$1"
version = "0.0.0"
edition = "2021"
publish = false

[dependencies]
syn2_macro = { path = "$here/reference/syn2_macro" }
$2

[workspace]
EOF
    manifest[$1]="$work/$1/Cargo.toml"
  }
  write_graph graph_syn2 ""
  write_graph graph_syn2_kalmo "kalmo_macros = { path = \"$root\" }"
  write_graph graph_syn2_syn2 "syn2_macro_b = { path = \"$work/syn2_macro_b\" }"
  graphs="graph_syn2 graph_syn2_kalmo graph_syn2_syn2"
  kalmo_like="$kalmo_like graph_syn2_kalmo"
fi

# Fetch nothing during the timed runs: resolve every lock file once (the
# crates' Cargo.lock files, which git ignores).
for crate in $crates $graphs; do
  cargo generate-lockfile -q --manifest-path "${manifest[$crate]}" "${offline[@]}"
done

is_kalmo_like() { case " $kalmo_like " in *" $1 "*) return 0 ;; esac; return 1; }

one_build() {  # crate profile jobs -> "seconds cpu-seconds compiler-runs probe-cpu-seconds"
  local crate="$1" profile="$2" jobs="$3"
  local target="$work/target-$crate"
  rm -rf "$target"
  local flag=()
  [ "$profile" = release ] && flag=(--release)
  local env_vars=()
  rm -f "$work/cpu"
  if is_kalmo_like "$crate"; then
    env_vars=(CXX="$wrapper" KALMO_BENCH_CPU_LOG="$work/cpu")
  fi
  env "${env_vars[@]}" /usr/bin/time -f %e -o "$work/t" \
    cargo build -q "${flag[@]}" -j "$jobs" --manifest-path "${manifest[$crate]}" \
    --target-dir "$target" "${offline[@]}" >"$work/log" 2>&1 ||
    { cat "$work/log" >&2; echo "build of $crate failed" >&2; exit 1; }
  local cpu="- - -"
  [ -f "$work/cpu" ] && cpu="$(awk '{s += $1 + $2; n++} /kalmo_cxx20_probe/ {p += $1 + $2}
    END {printf "%.2f %d %.2f", s, n, p}' "$work/cpu")"
  echo "$(cat "$work/t") $cpu"
}

echo "cold builds, $runs interleaved runs, $cores cores, jobs: $jobs_list; $($cxx --version | head -1); $(rustc --version)"
for ((r = 1; r <= runs; r++)); do
  for jobs in $jobs_list; do
    for profile in $profiles; do
      for crate in $crates $graphs; do
        result="$(one_build "$crate" "$profile" "$jobs")" || exit 1
        echo "$crate $profile $jobs $result" >>"$work/times"
      done
    done
  done
  echo "  run $r done" >&2
done
[ -n "$keep" ] && cp "$work/times" "$keep"

median() {  # column crate [profile [jobs]]
  awk -v k="$1" -v c="$2" -v p="${3:-}" -v j="${4:-}" \
    '$1==c && (p=="" || $2==p) && (j=="" || $3==j) && $k != "-" {print $k}' "$work/times" |
    sort -g | awk '{a[NR]=$1} END {if (NR == 0) exit; if (NR%2) print a[(NR+1)/2]; else printf "%.2f\n", (a[NR/2]+a[NR/2+1])/2}'
}
ratio() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}' || echo -; }
delta() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN{printf "%+.2f s", a-b}' || echo -; }

echo
echo "(a) C++ compile cost: CPU seconds of the compiler processes that build.rs starts, summed (release builds, median)"
printf '  %-5s %-44s %9s %14s %10s\n' jobs checkout "CPU" "compiler runs" "of it probe"
for jobs in $jobs_list; do
  for crate in kalmo_macros other_checkout; do
    case " $crates " in *" $crate "*) ;; *) continue ;; esac
    label="$root"
    [ "$crate" = other_checkout ] && label="$other"
    printf '  %-5s %-44s %8ss %14s %9ss\n' "$jobs" "$label" "$(median 5 "$crate" release "$jobs")" \
      "$(median 6 "$crate" release "$jobs")" "$(median 7 "$crate" release "$jobs")"
  done
  if [ -n "$other" ]; then
    echo "        ratio this / other: $(ratio "$(median 5 kalmo_macros release "$jobs")" "$(median 5 other_checkout release "$jobs")")"
  fi
done

echo
echo "(b) cold build, wall seconds (median)"
printf '%-8s %-5s' profile jobs
for crate in $crates; do printf ' %17s' "$crate"; done
printf ' %11s %11s %11s\n' kalmo/syn2 kalmo/venial kalmo/syn1
for jobs in $jobs_list; do
  for profile in $profiles; do
    printf '%-8s %-5s' "$profile" "$jobs"
    for crate in $crates; do printf ' %16ss' "$(median 4 "$crate" "$profile" "$jobs")"; done
    k="$(median 4 kalmo_macros "$profile" "$jobs")"
    printf ' %11s %11s %11s\n' "$(ratio "$k" "$(median 4 syn2_reference "$profile" "$jobs")")" \
      "$(ratio "$k" "$(median 4 venial_reference "$profile" "$jobs")")" \
      "$(ratio "$k" "$(median 4 syn1_reference "$profile" "$jobs")")"
  done
done
case " $crates " in *" kalmo_hand_build "*)
  echo
  echo "    the build script against 52ee9c6's: kalmo_macros - kalmo_hand_build (same sources)"
  for jobs in $jobs_list; do
    for profile in $profiles; do
      printf '    %-8s %-5s %s\n' "$profile" "$jobs" \
        "$(delta "$(median 4 kalmo_macros "$profile" "$jobs")" "$(median 4 kalmo_hand_build "$profile" "$jobs")")"
    done
  done
  ;;
esac

case " $crates " in *" cc_floor_reference "*)
  echo
  echo "    the floor of a cc-built proc macro (cc_floor_reference) next to syn 2, and what the core adds to it"
  for jobs in $jobs_list; do
    for profile in $profiles; do
      f="$(median 4 cc_floor_reference "$profile" "$jobs")"
      printf '    %-8s %-5s floor %6ss = %5s of syn 2; kalmo_macros %s\n' "$profile" "$jobs" "$f" \
        "$(ratio "$f" "$(median 4 syn2_reference "$profile" "$jobs")")" \
        "$(delta "$(median 4 kalmo_macros "$profile" "$jobs")" "$f")"
    done
  done
  ;;
esac

if [ -n "$graphs" ]; then
  echo
  echo "(c) a graph that already builds syn 2 (wall seconds, median)"
  printf '%-8s %-5s %11s %19s %12s %19s %12s\n' profile jobs "syn 2 graph" "+ kalmo_macros" cost "+ syn-2 attribute" cost
  for jobs in $jobs_list; do
    for profile in $profiles; do
      b="$(median 4 graph_syn2 "$profile" "$jobs")"
      k="$(median 4 graph_syn2_kalmo "$profile" "$jobs")"
      s="$(median 4 graph_syn2_syn2 "$profile" "$jobs")"
      printf '%-8s %-5s %10ss %18ss %12s %18ss %12s\n' "$profile" "$jobs" "$b" "$k" "$(delta "$k" "$b")" "$s" "$(delta "$s" "$b")"
    done
  done
fi
