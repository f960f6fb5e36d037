#!/usr/bin/env bash
# Checks the README's example and its expansion:
# - the first Rust block (the example) is word for word
#   tests/e2e/demo/src/bin/readme_example.rs, which the end-to-end tests
#   build and test;
# - its expansion through kalmo-expand and rustfmt has, as its `fn main`,
#   the second Rust block (the expansion shown);
# - every message that the Errors section quotes, in its table and in its
#   example output, is one that the end-to-end diagnostic counts
#   (tests/e2e/diagnostics) expect from rustc.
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

# The Errors section: the texts in double quotes in its table, and the
# message of each `error:` line of its example output.
awk '/^## / { inside = ($0 == "## Errors") } inside' "$root/README.md" >"$scratch/errors.md"
{
    grep '^|' "$scratch/errors.md" | grep -o '"[^"]*"' | sed 's/^"//; s/"$//'
    sed -n 's/^error\(\[E[0-9]*\]\)\{0,1\}: //p' "$scratch/errors.md"
} >"$scratch/messages.txt"
if [ ! -s "$scratch/messages.txt" ]; then
    echo "README.md: no messages found in the Errors section"
    exit 1
fi
# The test's strings with their line continuations joined and their
# quotes unescaped.
counts=tests/e2e/diagnostics/tests/diagnostic_counts.rs
sed -z 's/\\\n *//g; s/\\"/"/g' "$root/$counts" >"$scratch/counts.rs"
missing=0
while IFS= read -r message; do
    if ! grep -qF -- "$message" "$scratch/counts.rs"; then
        echo "README.md: the Errors section quotes a message that $counts does not expect: $message"
        missing=1
    fi
done <"$scratch/messages.txt"
[ $missing = 0 ] || exit 1
echo "README.md: the example is the one tested, the expansion shown the one generated," \
    "the errors quoted the ones rustc reports ($(wc -l <"$scratch/messages.txt") messages)"
