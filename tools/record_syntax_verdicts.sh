#!/usr/bin/env bash
# Records rustc's parse verdict for every case of the syntax corpus.
#
# Each tests/data/syntax/<family>.txt holds cases, each opened by a line
# `---- VERDICT` (`ok` or `err`). Every case is wrapped in a small crate root
# that puts the text in the family's position, and parsed by
#   rustup run nightly rustc -Zparse-crate-root-only --crate-type lib --edition 2024
# and its opening line is written again with rustc's verdict, in place. A
# new case can open with `---- ?` until it is recorded.
#
# Usage: tools/record_syntax_verdicts.sh [family…]   (default: every family
# that has a wrapper below). `attr_args` is this library's own grammar and has
# no rustc wrapper: its verdicts are written by hand.
#
# `token` is laid out differently: tests/data/syntax/token.txt holds one
# literal or identifier per line (`//` lines are comments, <U+XXXX> stands
# for a code point), after the three verdicts of three readings described at
# the top of that file (a new case can start with `? ? ? `).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data="$root/tests/data/syntax"
export PATH="$HOME/.cargo/bin:$PATH"

# The crate root for one case of a family; the case text is in $1.
wrap() {
  local family="$1" text="$2"
  case "$family" in
    signature) printf '%s\n{}\n' "$text" ;;
    type) printf 'type X = %s\n;\n' "$text" ;;
    generics) printf 'fn f%s\n() {}\n' "$text" ;;
    where) printf 'fn f() %s\n{}\n' "$text" ;;
    # Inner attributes are accepted at the start of the crate root, outer
    # ones before the item.
    attr) printf '%s\nfn f() {}\n' "$text" ;;
    expr) printf 'const _: () = { let _ = %s\n; };\n' "$text" ;;
    pattern) printf 'fn f() { match x { %s\n=> {} } }\n' "$text" ;;
    *) return 1 ;;
  esac
}

families=("$@")
if [ ${#families[@]} -eq 0 ]; then
  families=(signature type generics where attr expr pattern token)
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# `ok` when nightly rustc reads the crate root $2 without an error, with the
# flags $1 (-Zparse-crate-root-only: parse only; -Zunpretty=hir: parse,
# expand and lower, which reports the errors about literals that come after
# parsing); else `err`.
verdict() {
  if rustup run nightly rustc "$1" --crate-type lib --edition 2024 \
      -o "$work/out" "$2" > /dev/null 2>&1; then
    echo ok
  else
    echo err
  fi
}

record_tokens() {
  local input="$data/token.txt" section="" n=0 accepted=0
  : > "$work/token.txt"
  while IFS= read -r line; do
    case "$line" in
      "// == literals") section=literals ;;
      "// == identifiers"*) section=identifiers ;;
    esac
    case "$line" in
      //* | "")
        printf '%s\n' "$line" >> "$work/token.txt"
        continue
        ;;
    esac
    # The case after the three verdicts; <U+XXXX> to the code point itself
    # (through a file: a shell variable cannot hold a NUL).
    local case_text="${line#* * * }"
    printf '%s' "$case_text" | perl -CS -pe 's/<U\+([0-9A-F]{4,6})>/chr(hex($1))/ge' > "$work/case"
    { printf 'm! { '; cat "$work/case"; printf '\n}\n'; } > "$work/parse.rs"
    { printf 'macro_rules! m { ($($t:tt)*) => {} }\nm! { '; cat "$work/case"; printf '\n}\n'; } > "$work/token.rs"
    local expr=- token
    if [ "$section" = literals ]; then
      { printf 'const _: () = { let _ = '; cat "$work/case"; printf '\n; };\n'; } > "$work/expr.rs"
      expr="$(verdict -Zunpretty=hir "$work/expr.rs")"
    fi
    token="$(verdict -Zunpretty=hir "$work/token.rs")"
    printf '%s %s %s %s\n' "$(verdict -Zparse-crate-root-only "$work/parse.rs")" \
      "$token" "$expr" "$case_text" >> "$work/token.txt"
    n=$((n + 1))
    [ "$token" = ok ] && accepted=$((accepted + 1))
  done < "$input"
  mv "$work/token.txt" "$input"
  echo "token: $n cases, $accepted accepted as tokens"
}

for family in "${families[@]}"; do
  if [ "$family" = token ]; then
    record_tokens
    continue
  fi
  input="$data/$family.txt"
  [ -f "$input" ] || { echo "skip $family: no $input" >&2; continue; }
  rm -f "$work"/case_*
  # Split into case files case_0000.txt, case_0001.txt, … after their
  # opening lines.
  awk -v dir="$work" '
    /^---- / { n++; file = sprintf("%s/case_%04d.txt", dir, n); printf "" > file; next }
    n == 0 { print "a case must open with a line `---- VERDICT`: " $0 > "/dev/stderr"; exit 1 }
    { print >> file }
  ' "$input"
  : > "$work/family.txt"
  ok=0 err=0
  for case_file in "$work"/case_*.txt; do
    rs="${case_file%.txt}.rs"
    # The wrappers go on to a new line after the case, so that a comment on
    # its last line cannot swallow them.
    text="$(cat "$case_file")"
    wrap "$family" "$text" > "$rs" || { echo "no wrapper for family $family" >&2; exit 1; }
    case_verdict="$(verdict -Zparse-crate-root-only "$rs")"
    if [ "$case_verdict" = ok ]; then ok=$((ok + 1)); else err=$((err + 1)); fi
    { echo "---- $case_verdict"; cat "$case_file"; } >> "$work/family.txt"
  done
  mv "$work/family.txt" "$input"
  echo "$family: $ok ok, $err err"
done
