#!/usr/bin/env bash
# Runs every test of kalmo_macros:
#   1. the C++ core, CLI and unit tests built with CMake + Ninja, warnings as
#      errors (build directory: KALMO_BUILD_DIR, default build/);
#   2. CTest: the unit tests and the CLI tests;
#   3. the end-to-end tests through rustc (tests/e2e, cargo target directory:
#      CARGO_TARGET_DIR, default tests/e2e/target);
#   4. scripts/sanitizers.sh and scripts/fuzz-smoke.sh, when present.
# Every section runs even if an earlier one failed; the exit status is
# non-zero if any failed. KALMO_JOBS limits the parallelism (default: nproc).
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALMO_BUILD_DIR:-$root/build}
jobs=${KALMO_JOBS:-$(nproc)}
export PATH="$HOME/.cargo/bin:$PATH"

failed=()
passed=()

# A fresh Debian machine gets the packages the tests need first.
if [ "${KALMO_SKIP_SETUP:-0}" != 1 ]; then
    bash "$root/scripts/setup-debian.sh" || exit 1
fi

# run_section TITLE COMMAND...: runs COMMAND under a header, records the outcome.
run_section() {
    local title=$1
    shift
    printf '\n======== %s ========\n' "$title"
    local start=$SECONDS
    if "$@"; then
        passed+=("$title")
        printf -- '-------- %s: ok (%ds)\n' "$title" $((SECONDS - start))
    else
        failed+=("$title")
        printf -- '-------- %s: FAILED (%ds)\n' "$title" $((SECONDS - start))
    fi
}

cxx_build() {
    cmake -S "$root" -B "$build_dir" -G Ninja -DKALMO_WERROR=ON &&
        ninja -C "$build_dir" -j "$jobs"
}

ctest_run() {
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
}

e2e_run() {
    "$root/tests/e2e/cargo.sh" test --workspace --jobs "$jobs"
}

run_section "C++ build (CMake + Ninja, -DKALMO_WERROR=ON)" cxx_build
if [ ${#failed[@]} -eq 0 ]; then
    run_section "CTest: unit and CLI tests" ctest_run
else
    failed+=("CTest: skipped, the C++ build failed")
fi
run_section "End-to-end tests through rustc (tests/e2e)" e2e_run
for extra in sanitizers fuzz-smoke; do
    if [ -x "$root/scripts/$extra.sh" ] || [ -f "$root/scripts/$extra.sh" ]; then
        run_section "scripts/$extra.sh" bash "$root/scripts/$extra.sh"
    fi
done
run_section "Packaging and build script (scripts/packaging.sh)" bash "$root/scripts/packaging.sh"
run_section "Toolchains: rust-version and nightly (scripts/toolchains.sh)" bash "$root/scripts/toolchains.sh"
run_section "Portability: clang++, MinGW-w64 under wine (scripts/portability.sh)" bash "$root/scripts/portability.sh"

printf '\n======== Summary ========\n'
for title in "${passed[@]}"; do printf 'ok      %s\n' "$title"; done
for title in "${failed[@]}"; do printf 'FAILED  %s\n' "$title"; done
[ ${#failed[@]} -eq 0 ]
