#!/usr/bin/env bash
# Checks the README's example and its expansion:
# - the first Rust block (the example) is word for word
#   tests/e2e/demo/src/bin/readme_example.rs, which the end-to-end tests
#   build and test;
# - its expansion through kalmo-expand and rustfmt has, as its `fn main`,
#   the second Rust block (the expansion shown).
# Needs build/kalmo-expand (KALMO_BUILD_DIR) and rustfmt.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${KALMO_BUILD_DIR:-$root/build}
export PATH="$HOME/.cargo/bin:$PATH"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# rust_block N: the Nth block fenced as ```rust in the README.
rust_block() {
    awk -v want="$1" '
        /^```/ && inside { inside = 0; next }
        /^```rust$/ { count++; inside = (count == want); next }
        inside { print }
    ' "$root/README.md"
}

rust_block 1 >"$scratch/example.rs"
rust_block 2 >"$scratch/shown.rs"
if [ ! -s "$scratch/example.rs" ] || [ ! -s "$scratch/shown.rs" ]; then
    echo "README.md: no example and expansion blocks found (\`\`\`rust)"
    exit 1
fi
example=tests/e2e/demo/src/bin/readme_example.rs
if ! diff -u --label "README.md (example)" --label "$example" \
    "$scratch/example.rs" "$root/$example"; then
    echo "README.md: the example differs from $example"
    exit 1
fi
"$build_dir/kalmo-expand" "$scratch/example.rs" >"$scratch/expanded.rs"
rustfmt --edition 2021 --emit stdout "$scratch/expanded.rs" |
    awk '/^fn main\(\)/ { inside = 1 } inside { print } inside && /^}/ { exit }' \
        >"$scratch/generated.rs"
if ! diff -u --label "README.md (shown)" --label "kalmo-expand | rustfmt" \
    "$scratch/shown.rs" "$scratch/generated.rs"; then
    echo "README.md: the expansion shown differs from what the macros generate"
    exit 1
fi
echo "README.md: the example is the one tested, the expansion shown the one generated"
