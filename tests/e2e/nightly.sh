#!/usr/bin/env bash
# Runs the nightly-only end-to-end tests (tests/e2e/nightly): function heads
# that only nightly rustc reads, each test file under the feature gates it
# needs. Needs a nightly toolchain (`rustup toolchain install nightly`);
# without one it says so and succeeds, unless KALMO_REQUIRE_NIGHTLY=1.
# Extra arguments go to `cargo test`.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export PATH="$HOME/.cargo/bin:$PATH"

if ! command -v rustup >/dev/null || ! rustup run nightly rustc --version >/dev/null 2>&1; then
    if [ "${KALMO_REQUIRE_NIGHTLY:-0}" = 1 ]; then
        echo "no nightly toolchain (rustup toolchain install nightly)" >&2
        exit 1
    fi
    echo "no nightly toolchain: skipping tests/e2e/nightly"
    exit 0
fi
rustup run nightly rustc --version
# cargo.sh gives it `cc`, the macros' build dependency, from Debian's
# packaged crates where they are installed.
RUSTUP_TOOLCHAIN=nightly exec "$here/cargo.sh" test \
    --manifest-path "$here/nightly/Cargo.toml" "$@"
