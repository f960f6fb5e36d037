#!/usr/bin/env bash
# The toolchain range of kalmo_macros:
#   1. the oldest supported one, the crate's `rust-version` (Debian's rustc
#      and cargo packages, /usr/bin/rustc and /usr/bin/cargo): the crate
#      builds, and tests/msrv runs a program with `#[kalmo::main]` and its
#      `#[kalmo::test]`, both with options, and fails to build with the
#      expected message when an attribute has a mistake;
#   2. nightly (rustup's `nightly`): the end-to-end tests (tests/e2e).
# Build directories: build-msrv/ and build-e2e-nightly/ in the checkout.
# Offline against Debian's packaged crates (/usr/share/cargo/registry, or
# KALMO_CARGO_REGISTRY). KALMO_JOBS limits the parallelism.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
registry=${KALMO_CARGO_REGISTRY:-/usr/share/cargo/registry}
jobs=${KALMO_JOBS:-$(nproc)}
export PATH="$HOME/.cargo/bin:$PATH"
old_cargo=${KALMO_OLD_CARGO:-/usr/bin/cargo}
old_rustc=${KALMO_OLD_RUSTC:-/usr/bin/rustc}
# shellcheck source=checks.sh
source "$root/scripts/checks.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# --- 1. The oldest supported toolchain ---------------------------------------
rust_version=$(sed -n 's/^rust-version = "\(.*\)"/\1/p' "$root/Cargo.toml")
if [ ! -x "$old_cargo" ] || [ ! -x "$old_rustc" ]; then
    fail "no $old_cargo / $old_rustc (scripts/setup-debian.sh installs Debian's cargo and rustc)"
else
    old_version=$("$old_rustc" --version | awk '{print $2}')
    if [ "${old_version%.*}" != "$rust_version" ]; then
        fail "$old_rustc is $old_version, the crate's rust-version is $rust_version"
    fi
    old=(env RUSTC="$old_rustc" "$old_cargo")
    offline=(--offline --locked -j "$jobs" --target-dir "$root/build-msrv"
        --config "source.crates-io.replace-with=\"debian\""
        --config "source.debian.directory=\"$registry\"")
    cd "$root/tests/msrv"
    if "${old[@]}" run -q "${offline[@]}" >"$log" 2>&1 &&
        grep -q -x 'builder: new_current_thread -> start_paused -> enable_all -> build' "$log"; then
        ok "rustc $old_version: #[kalmo::main(flavor = \"current_thread\", start_paused = true)] builds and runs"
    else
        tail -n 30 "$log" >&2
        fail "rustc $old_version: the program"
    fi
    if "${old[@]}" test -q "${offline[@]}" >"$log" 2>&1 &&
        grep -q 'test result: ok. 1 passed' "$log"; then
        ok "rustc $old_version: #[kalmo::test(flavor = \"multi_thread\", worker_threads = 2)] passes"
    else
        tail -n 30 "$log" >&2
        fail "rustc $old_version: the test"
    fi
    expected='error: The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[kalmo::main(flavor = "multi_thread")]`'
    if "${old[@]}" build -q "${offline[@]}" --features error-case >"$log" 2>&1; then
        fail "rustc $old_version: the error case built"
    elif grep -q -x -F -- "$expected" "$log" && [ "$(grep -c '^error: The' "$log")" = 1 ]; then
        ok "rustc $old_version: the error case fails with its message"
    else
        tail -n 30 "$log" >&2
        fail "rustc $old_version: the error case did not give the expected message"
    fi
fi

# --- 2. Nightly ----------------------------------------------------------------
# Debian's proc-macro2 1.0.47 (under trybuild) enables its `proc_macro_span`
# code on nightly, which asks for a feature that nightly no longer has. Its
# build script leaves that code out when `-Z allow-features` excludes the
# feature; the list here is empty since no e2e crate enables a feature. A
# crate that does must add its features to the list.
if ! rustup run nightly rustc --version >"$log" 2>&1; then
    fail "no nightly toolchain (rustup toolchain install nightly --profile minimal)"
else
    nightly=$(awk '{print $2, $4}' "$log" | tr -d ')')
    if CARGO_TARGET_DIR="$root/build-e2e-nightly" RUSTFLAGS="-Zallow-features=" \
        rustup run nightly "$root/tests/e2e/cargo.sh" test --workspace --jobs "$jobs" >"$log" 2>&1; then
        suites=$(grep -c '^test result: ok' "$log")
        ok "rustc $nightly: the end-to-end tests pass ($suites suites)"
    else
        grep -E '^(error|test result|failures:)|FAILED|panicked' "$log" | head -n 30 >&2
        fail "rustc $nightly: the end-to-end tests"
    fi
fi

finish_checks toolchain
