#!/usr/bin/env bash
# Runs cargo on the end-to-end workspace (this directory), e.g.
#   tests/e2e/cargo.sh test --workspace
#
# Where Debian's packaged crates are installed (/usr/share/cargo/registry,
# or KALMO_CARGO_REGISTRY), cargo runs offline with crates.io replaced by
# them, for this call only: a plain `cargo test` in this directory still
# uses the ordinary registry. trybuild starts cargo itself, in
# $CARGO_TARGET_DIR/tests/trybuild/<package>, and so do the diagnostic
# counts, in $CARGO_TARGET_DIR/tmp: the same replacement is written where
# those cargo runs find it, in the target directory.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
registry=${KALMO_CARGO_REGISTRY:-/usr/share/cargo/registry}
export PATH="$HOME/.cargo/bin:$PATH"

if [ $# -eq 0 ]; then
    echo "usage: $0 CARGO-SUBCOMMAND [ARGS...]" >&2
    exit 2
fi
subcommand=$1
shift

offline=()
if [ -d "$registry" ]; then
    offline=(--offline
        --config "source.crates-io.replace-with=\"debian\""
        --config "source.debian.directory=\"$registry\"")
    target=${CARGO_TARGET_DIR:-$here/target}
    mkdir -p "$target/.cargo"
    cat > "$target/.cargo/config.toml" <<EOF
# Written by tests/e2e/cargo.sh for the cargo runs that tests start.
[source.crates-io]
replace-with = "debian"

[source.debian]
directory = "$registry"

[net]
offline = true
EOF
fi

cd "$here"
exec cargo "$subcommand" "${offline[@]}" "$@"
