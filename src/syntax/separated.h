#pragma once

// Comma-separated lists: tuple and slice patterns, call arguments, generic
// parameters and arguments, function parameters, and the rest.

#include "syntax/cursor.h"
#include "tokens/str.h"

namespace kalmo::syntax {

// Where a list ends: at the end of the group it fills, or before a closing
// `>`, which the caller takes.
enum class ListEnd { Group, Angle };

// Both functions are always inlined, as the loops they replace were: at
// -Og, as build.rs compiles the core, the compiler would call them.
template <ListEnd end>
[[gnu::always_inline]] inline bool at_list_end(const Cursor& c) {
  if constexpr (end == ListEnd::Group) {
    return c.eof();
  } else {
    return c.peek_punct('>');
  }
}

// Reads `item` (a callable taking the cursor and giving a `Status`) until
// the list's `end`, with `,` between items and an optional `,` after the
// last. An item that is followed by neither `,` nor the end fails with
// `missing_comma` at the token after it.
template <ListEnd end, typename Item>
[[gnu::always_inline]] inline Status comma_separated(Cursor& c,
                                                     Str missing_comma,
                                                     Item&& item) {
  while (!at_list_end<end>(c)) {
    KALMO_CHECK(item(c));
    if (at_list_end<end>(c)) break;
    if (!c.skip_punct(',')) return c.error(missing_comma);
  }
  return {};
}

}  // namespace kalmo::syntax
