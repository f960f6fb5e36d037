#pragma once

// Peeks that the grammar of several families shares: tokens whose reading
// depends on what follows them, and lifetimes written out or as fragments.

#include "syntax/cursor.h"

namespace kalmo::syntax {

// A single `:`, not the start of `::`, `ahead` trees after the current one.
inline bool peek_single_colon(const Cursor& c, size_t ahead = 0) {
  return c.peek_punct(':', ahead) && !c.peek_op("::", ahead);
}

// A `$l:lifetime` fragment `ahead` trees on, in its invisible group.
bool peek_lifetime_fragment(const Cursor& c, size_t ahead);

// How many trees a lifetime `ahead` trees on takes: 2 for `'a`, 1 for a
// `$l:lifetime` in its invisible group, 0 for anything else.
inline size_t lifetime_trees(const Cursor& c, size_t ahead = 0) {
  if (c.peek_lifetime(ahead)) return 2;
  return c.peek_group(Delimiter::None, ahead) &&
                 peek_lifetime_fragment(c, ahead)
             ? 1
             : 0;
}

// A lifetime, written out or as a fragment.
inline bool peek_any_lifetime(const Cursor& c, size_t ahead = 0) {
  return lifetime_trees(c, ahead) > 0;
}

// `pin mut` or `pin const`, as in `&pin mut T`, `&pin const self` and
// `ref pin mut x`: `pin` is a keyword only there.
inline bool peek_pin(const Cursor& c, size_t ahead = 0) {
  return c.peek_keyword("pin", ahead) && (c.peek_keyword("mut", ahead + 1) ||
                                          c.peek_keyword("const", ahead + 1));
}

// A single `=`, not the start of `==` or `=>`.
inline bool peek_single_eq(const Cursor& c, size_t ahead = 0) {
  return c.peek_punct('=', ahead) && !c.peek_op("==", ahead) &&
         !c.peek_op("=>", ahead);
}

}  // namespace kalmo::syntax
