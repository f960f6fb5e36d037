#!/usr/bin/env bash
# Writes src/entry/template_tokens.inc afresh from src/entry/templates.inc,
# with the core's own template lexer. Run it after changing a template.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cxx="${CXX:-c++}"

# The core and the template lexer as an archive, from which the linker
# takes only the lexer and what it needs; without the sources that use the
# table, which may be stale.
for source in $(grep -rL --include='*.cpp' 'entry/templates.h' "$root/src" | sort) \
              "$root/support/builder/template_lexer.cpp"; do
  object="$work/$(echo "${source#"$root/"}" | tr / _).o"
  "$cxx" -std=c++20 -O0 -w -I"$root/src" -I"$root" -c "$source" -o "$object" &
done
wait
ar crs "$work/core.a" "$work"/*.o
"$cxx" -std=c++20 -O0 -w -I"$root/src" -I"$root" -o "$work/template_tokens" \
  "$root/tools/template_tokens/main.cpp" "$work/core.a" -lpthread
"$work/template_tokens" > "$work/template_tokens.inc"
mv "$work/template_tokens.inc" "$root/src/entry/template_tokens.inc"
echo "wrote src/entry/template_tokens.inc"
