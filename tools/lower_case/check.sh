#!/usr/bin/env bash
# Checks the lower-casing of option names against Rust's own, for every
# code point:
#   1. writes src/entry/lower_case_table.h afresh from the toolchain's
#      `char::to_lowercase` (tools/lower_case/lower_case_table.rs) and
#      compares it with the committed one;
#   2. builds the C++ lower-casing with that table into a small dump program
#      (tools/lower_case/dump.cpp) and has the Rust program compare each line
#      of its output with `str::to_lowercase`.
#
# Usage: tools/lower_case/check.sh [--write]   (--write replaces the
# committed table instead of comparing it, for a new Unicode version)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export PATH="$HOME/.cargo/bin:$PATH"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rustc --edition 2021 -O -o "$work/lower_case_table" "$root/tools/lower_case/lower_case_table.rs"
"$work/lower_case_table" generate > "$work/lower_case_table.h"
table="$root/src/entry/lower_case_table.h"
if [ "${1:-}" = --write ]; then
  cp "$work/lower_case_table.h" "$table"
elif ! diff -u "$table" "$work/lower_case_table.h"; then
  echo "src/entry/lower_case_table.h is not what $(rustc --version) makes:" \
       "run tools/lower_case/check.sh --write" >&2
  exit 1
fi

"${CXX:-c++}" -std=c++20 -O1 -Wall -Wextra -I"$root/src" -o "$work/dump" \
  "$root/tools/lower_case/dump.cpp" "$root/src/entry/lower_case.cpp" \
  "$root/src/tokens/vec.cpp" "$root/src/tokens/text.cpp" \
  "$root/src/tokens/token_arena.cpp" "$root/src/tokens/utf8.cpp"
"$work/lower_case_table" check "$work/dump"
