#!/usr/bin/env bash
# Runs the tests of kalmo_macros:   scripts/test.sh [--quick]
#
# Sections, in order:
#   setup       scripts/setup-debian.sh: installs what a fresh Debian machine
#               lacks (KALMO_SKIP_SETUP=1 skips it)
#   format      rustfmt over every Rust crate of the repository, clang-format
#               over every tracked C++ file
#   cxx-build   the C++ core, CLI and unit tests with CMake + Ninja, warnings
#               as errors (build directory: KALMO_BUILD_DIR, default build/)
#   ctest       CTest: unit, fault-injection and CLI tests, fuzz replays
#   readme      scripts/check-readme.sh: the README's example is the one
#               tested, its expansion the one generated
#   doctests    the examples of the crate documentation (cargo test --doc)
#   e2e         the end-to-end tests through rustc (tests/e2e; cargo target
#               directory: CARGO_TARGET_DIR, default tests/e2e/target)
#   address-limit  tests/e2e/address_limit.sh: a 1,000-deep parameter type
#               compiled through the macro under `ulimit -v 800000`
#   demo        scripts/demo.sh
#   e2e-nightly tests/e2e/nightly.sh: what only nightly rustc reads  not --quick
#   sanitizers  scripts/sanitizers.sh (ASan + UBSan, valgrind)   not --quick
#   fuzz-smoke  scripts/fuzz-smoke.sh (short libFuzzer runs)     not --quick
#   packaging   scripts/packaging.sh (package contents, two major versions,
#               compilers found as cc finds them, the no-C++20 message)
#                                                                not --quick
#   toolchains  scripts/toolchains.sh (Debian's rustc 1.63, nightly e2e)
#                                                                not --quick
#   portability scripts/portability.sh (clang++, MinGW-w64 under wine)
#                                                                not --quick
#
# --quick runs everything but the slow sections: a minute or two.
#
# Each section's output goes to $KALMO_BUILD_DIR/test-logs/<section>.log. A
# passing section prints one line, `ok <section> (Ns)`; a failing one prints
# the end of its log, then `FAILED <section> (Ns)`. Every section runs even
# if an earlier one failed (but ctest and readme need cxx-build); the exit
# status is non-zero if any failed. KALMO_JOBS limits the parallelism
# (default: nproc).
#
# Adding a section: a function (or a script) and one line at the end of this
# file, `run_section NAME COMMAND...` for a section that --quick runs too,
# `[ $quick = 1 ] || run_section NAME COMMAND...` for a slow one.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALMO_BUILD_DIR:-$root/build}
jobs=${KALMO_JOBS:-$(nproc)}
log_dir=$build_dir/test-logs
export PATH="$HOME/.cargo/bin:$PATH"

quick=0
for arg in "$@"; do
    case $arg in
    --quick) quick=1 ;;
    -h | --help)
        sed -n '2,/^set -uo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--quick]" >&2
        exit 2
        ;;
    esac
done

# Logs stay readable: no colour from cargo, rustc, rustfmt, trybuild
# (termcolor), GoogleTest or CMake.
export CARGO_TERM_COLOR=never NO_COLOR=1 CLICOLOR=0 GTEST_COLOR=no
unset CLICOLOR_FORCE

mkdir -p "$log_dir"
failed=()

# The last line of the output, however the script ends.
summary() {
    if [ ${#failed[@]} -gt 0 ]; then
        printf '\nFAILED: %s (logs in %s)\n' "${failed[*]}" "$log_dir"
        exit 1
    fi
    printf '\nall passed\n'
}
trap summary EXIT

# run_section NAME COMMAND...: runs COMMAND with its output in NAME's log and
# prints one line for it, after the end of the log if it failed.
run_section() {
    local name=$1
    shift
    local log=$log_dir/$name.log
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        printf 'ok      %s (%ds)\n' "$name" $((SECONDS - start))
        return 0
    fi
    local lines
    lines=$(wc -l <"$log")
    if [ "$lines" -gt 200 ]; then
        printf -- '-------- %s: last 200 of %d lines (%s)\n' "$name" "$lines" "$log"
        tail -n 200 "$log"
    else
        printf -- '-------- %s (%s)\n' "$name" "$log"
        cat "$log"
    fi
    printf 'FAILED  %s (%ds)\n' "$name" $((SECONDS - start))
    failed+=("$name")
    return 1
}

# Cargo offline against Debian's packaged crates where they are installed,
# as tests/e2e/cargo.sh does for the end-to-end workspace.
registry=${KALMO_CARGO_REGISTRY:-/usr/share/cargo/registry}
offline=()
if [ -d "$registry" ]; then
    offline=(--offline
        --config "source.crates-io.replace-with=\"debian\""
        --config "source.debian.directory=\"$registry\"")
fi

format_check() {
    local status=0
    if ! cargo fmt --version >/dev/null 2>&1; then
        echo "cargo fmt is not installed (rustup component add rustfmt)"
        return 1
    fi
    # Every crate once: a workspace with all its members, other crates alone.
    local manifests workspaces=() manifest dir ws inside
    manifests=$(git -C "$root" ls-files '*Cargo.toml' 'Cargo.toml')
    for manifest in $manifests; do
        grep -q '^\[workspace\]' "$root/$manifest" && workspaces+=("$(dirname "$manifest")")
    done
    for manifest in $manifests; do
        dir=$(dirname "$manifest")
        inside=0
        for ws in "${workspaces[@]}"; do
            [ "$ws" != "$dir" ] && [ "${dir#"$ws"/}" != "$dir" ] && inside=1
        done
        [ $inside = 1 ] && continue
        echo "== cargo fmt --check: $manifest"
        cargo fmt --all --check --manifest-path "$root/$manifest" -- --color never || status=1
    done
    # Rust files outside every crate (tools compiled with rustc directly);
    # the CLI test inputs are data, kept as written.
    local file crate_dirs=() crate_dir loose=()
    for manifest in $manifests; do crate_dirs+=("$(dirname "$manifest")"); done
    for file in $(git -C "$root" ls-files '*.rs' ':!tests/cli'); do
        inside=0
        for crate_dir in "${crate_dirs[@]}"; do
            # The root crate is src/ and build.rs; other crates are their folder.
            if [ "$crate_dir" = . ]; then
                case $file in src/* | build.rs) inside=1 ;; esac
            elif [ "${file#"$crate_dir"/}" != "$file" ]; then
                inside=1
            fi
        done
        [ $inside = 1 ] || loose+=("$root/$file")
    done
    if [ ${#loose[@]} -gt 0 ]; then
        echo "== rustfmt --check: ${#loose[@]} files outside the crates"
        rustfmt --edition 2021 --check --color never "${loose[@]}" || status=1
    fi
    local clang_format=${CLANG_FORMAT:-clang-format}
    if ! command -v "$clang_format" >/dev/null; then
        echo "$clang_format is not installed (apt-get install clang-format)"
        return 1
    fi
    echo "== $("$clang_format" --version)"
    (cd "$root" && git ls-files -z '*.cpp' '*.cc' '*.h' '*.hpp' |
        xargs -0 "$clang_format" --dry-run -Werror) || status=1
    return $status
}

# The log holds the compiler's messages only: CMake's configure chatter
# and Ninja's progress lines (where Ninja has --quiet) are left out.
cxx_build() {
    local quiet=()
    grep -q -- --quiet <<<"$(ninja --help 2>&1)" && quiet=(--quiet)
    cmake -S "$root" -B "$build_dir" -G Ninja -DKALMO_WERROR=ON --log-level=WARNING &&
        ninja -C "$build_dir" -j "$jobs" "${quiet[@]}"
}

# On a failure the failed tests run once more, alone, so that their output
# ends the log.
ctest_run() {
    ctest --test-dir "$build_dir" -j "$jobs" && return 0
    echo "== the failed tests again, with their output:"
    ctest --test-dir "$build_dir" --rerun-failed --output-on-failure
    return 1
}

doctests() {
    (cd "$root" && cargo test --doc --jobs "$jobs" "${offline[@]}")
}

e2e_run() {
    "$root/tests/e2e/cargo.sh" test --workspace --jobs "$jobs"
}

# The sections. A new one goes at the end (see the top of this file).
if [ "${KALMO_SKIP_SETUP:-0}" != 1 ]; then
    # Nothing else can run without the packages.
    run_section setup bash "$root/scripts/setup-debian.sh" || exit 1
fi
export KALMO_SKIP_SETUP=1 # for the scripts run below
run_section format format_check
if run_section cxx-build cxx_build; then
    run_section ctest ctest_run
    run_section readme bash "$root/scripts/check-readme.sh"
else
    printf 'skipped ctest, readme: cxx-build failed\n'
fi
run_section doctests doctests
run_section e2e e2e_run
run_section address-limit bash "$root/tests/e2e/address_limit.sh" --jobs "$jobs"
run_section demo bash "$root/scripts/demo.sh"
[ $quick = 1 ] || run_section e2e-nightly "$root/tests/e2e/nightly.sh" --jobs "$jobs"
[ $quick = 1 ] || run_section sanitizers bash "$root/scripts/sanitizers.sh"
[ $quick = 1 ] || run_section fuzz-smoke bash "$root/scripts/fuzz-smoke.sh"
[ $quick = 1 ] || run_section packaging bash "$root/scripts/packaging.sh"
[ $quick = 1 ] || run_section toolchains bash "$root/scripts/toolchains.sh"
[ $quick = 1 ] || run_section portability bash "$root/scripts/portability.sh"
run_section layers python3 "$root/scripts/check-layers.py"
