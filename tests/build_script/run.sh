#!/usr/bin/env bash
# Runs the differential test of build.rs's compiler discovery against cc,
# offline against Debian's packaged crates (KALMO_CARGO_REGISTRY).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
registry=${KALMO_CARGO_REGISTRY:-/usr/share/cargo/registry}
export PATH="$HOME/.cargo/bin:$PATH"
exec cargo test -q --manifest-path "$here/Cargo.toml" -j "${KALMO_JOBS:-4}" \
    --target-dir "${CARGO_TARGET_DIR:-$here/target}" --offline \
    --config "source.crates-io.replace-with=\"debian\"" \
    --config "source.debian.directory=\"$registry\"" "$@"
