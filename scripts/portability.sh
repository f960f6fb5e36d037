#!/usr/bin/env bash
# The C++ core beyond Linux and GCC (the g++ build is scripts/test.sh's own):
#   1. clang++ (KALMO_CLANGXX, default clang++-14, the oldest Clang here):
#      the core and the unit tests, warnings as errors, and the unit tests
#      run;
#   2. Windows: GoogleTest (/usr/src/googletest) and the core with its unit
#      tests cross-compiled with Debian's MinGW-w64 g++
#      (cmake/mingw-w64-x86_64.cmake), warnings as errors, and the unit
#      tests run under wine, headless, in a private wine prefix.
# Build directories: build-clang/ and build-mingw/ in the checkout. Each
# build is unoptimised and builds only what the tests need. KALMO_JOBS
# limits the parallelism.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KALMO_JOBS:-$(nproc)}
clangxx=${KALMO_CLANGXX:-clang++-14}
# shellcheck source=checks.sh
source "$root/scripts/checks.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# run_logged DESCRIPTION COMMAND...: runs COMMAND with its output in $log,
# shown only when it fails.
run_logged() {
    local description=$1
    shift
    if "$@" >"$log" 2>&1; then
        return 0
    fi
    tail -n 40 "$log" >&2
    fail "$description"
    return 1
}

# The summary line of a GoogleTest run, e.g. "378 tests from 56 test suites ran".
gtest_summary() {
    sed -n 's/^\[==========\] \(.*\)\. (.*$/\1/p' "$log" | tail -n 1
}

# --- 1. clang++ -----------------------------------------------------------------
if ! command -v "$clangxx" >/dev/null; then
    fail "$clangxx not found (scripts/setup-debian.sh installs clang-14)"
else
    build="$root/build-clang"
    if run_logged "clang: configure" cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_CXX_COMPILER="$clangxx" -DKALMO_WERROR=ON &&
        run_logged "clang: build" ninja -C "$build" -j "$jobs" kalmo_unit_tests kalmo-expand &&
        run_logged "clang: unit tests" "$build/kalmo_unit_tests" --gtest_brief=1; then
        ok "$("$clangxx" --version | head -n 1): core and unit tests build warning-free, $(gtest_summary), all passed"
    fi
fi

# --- 2. MinGW-w64 and wine -------------------------------------------------
mingw=x86_64-w64-mingw32-g++-posix
wine=$(command -v wine || command -v wine64 || true)
if ! command -v "$mingw" >/dev/null; then
    fail "$mingw not found (scripts/setup-debian.sh installs g++-mingw-w64-x86-64-posix)"
elif [ -z "$wine" ]; then
    fail "wine not found (scripts/setup-debian.sh installs wine64 and wine)"
elif [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    fail "/usr/src/googletest not found (scripts/setup-debian.sh installs googletest)"
else
    build="$root/build-mingw"
    toolchain="$root/cmake/mingw-w64-x86_64.cmake"
    gtest_prefix="$build/googletest-install"
    ready=1
    if [ ! -f "$gtest_prefix/lib/libgtest.a" ]; then
        run_logged "MinGW: GoogleTest configure" cmake -S /usr/src/googletest -B "$build/googletest" \
            -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF &&
            run_logged "MinGW: GoogleTest build" ninja -C "$build/googletest" -j "$jobs" install ||
            ready=0
    fi
    # The tests are listed when CTest runs rather than right after linking,
    # which would need wine at build time.
    if [ "$ready" = 1 ] &&
        run_logged "MinGW: configure" cmake -S "$root" -B "$build/kalmo" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$gtest_prefix" \
            -DKALMO_WERROR=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST &&
        run_logged "MinGW: build" ninja -C "$build/kalmo" -j "$jobs" kalmo_unit_tests; then
        export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            run_logged "wine: creating the prefix" "$wine" wineboot --init
        fi
        # The tests find their data by the absolute Linux path, which wine
        # reaches through its Z: drive.
        if run_logged "wine: unit tests" "$wine" "$build/kalmo/kalmo_unit_tests.exe" --gtest_brief=1; then
            ok "$("$mingw" --version | head -n 1): core and unit tests build warning-free; under $("$wine" --version): $(gtest_summary), all passed"
        fi
        # Stop this prefix's wine server rather than leave it running.
        command -v wineserver >/dev/null && wineserver -k 2>/dev/null || true
    fi
fi

finish_checks portability
