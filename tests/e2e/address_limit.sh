#!/usr/bin/env bash
# Compiles tests/e2e/address-limit, a `#[kalmo::main]` function whose
# parameter type is nested 1,000 levels deep, with rustc's address space
# limited to KALMO_ADDRESS_LIMIT KiB (default 800,000), beside the same
# function without the macro, and runs both. The input is deeper than the
# caller's stack allows, so the macro reads it on a thread of its own,
# whose stack must fit into what the compiler leaves of the address space.
# Extra arguments go to cargo.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
limit=${KALMO_ADDRESS_LIMIT:-800000}
target=${CARGO_TARGET_DIR:-$here/target}

# The dependencies (and the macros' C++ core) are built without the limit,
# so that under it rustc compiles just the two programs.
"$here/cargo.sh" build -p kalmo-e2e-address-limit --bins "$@"
touch "$here/address-limit/src/main.rs" "$here/address-limit/src/bin/plain.rs"
echo "== under ulimit -v $limit"
(
    ulimit -v "$limit"
    "$here/cargo.sh" build -p kalmo-e2e-address-limit --bins "$@"
)
"$target/debug/plain"
"$target/debug/kalmo-e2e-address-limit"
echo "both compiled and ran under ulimit -v $limit"
