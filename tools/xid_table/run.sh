#!/usr/bin/env bash
# Writes src/tokens/unicode_xid_table.h afresh from the identifier check of
# the installed compiler (tools/xid_table: a macro that asks
# `proc_macro::Ident::new` about every code point) and compares it with the
# committed one, so that the lexer takes exactly the identifiers that the
# compiler takes.
#
# Usage: tools/xid_table/run.sh [--write]   (--write replaces the committed
# table instead of comparing it, for a compiler with a new Unicode version)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export PATH="$HOME/.cargo/bin:$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

CARGO_TARGET_DIR="$work/target" cargo run --offline -q \
  --manifest-path "$root/tools/xid_table/Cargo.toml" -p xid_write -- \
  "$(rustc --version)" > "$work/unicode_xid_table.h"
table="$root/src/tokens/unicode_xid_table.h"
if [ "${1:-}" = --write ]; then
  cp "$work/unicode_xid_table.h" "$table"
elif ! diff -u "$table" "$work/unicode_xid_table.h"; then
  echo "src/tokens/unicode_xid_table.h is not what $(rustc --version) makes:" \
       "run tools/xid_table/run.sh --write" >&2
  exit 1
fi
echo "identifier classes: as $(rustc --version) has them"
