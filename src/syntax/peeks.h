#pragma once

// Peeks that the grammar of several families shares: tokens whose reading
// depends on what follows them, and lifetimes written out or as fragments.

#include "syntax/cursor.h"

namespace kalmo::syntax {

// A single `:`, not the start of `::`, `ahead` trees after the current one.
bool peek_single_colon(const Cursor& c, size_t ahead = 0);

// A `$l:lifetime` fragment `ahead` trees on, in its invisible group.
bool peek_lifetime_fragment(const Cursor& c, size_t ahead);

// How many trees a lifetime `ahead` trees on takes: 2 for `'a`, 1 for a
// `$l:lifetime` in its invisible group, 0 for anything else.
size_t lifetime_trees(const Cursor& c, size_t ahead = 0);

// A lifetime, written out or as a fragment.
bool peek_any_lifetime(const Cursor& c, size_t ahead = 0);

// `pin mut` or `pin const`, as in `&pin mut T`, `&pin const self` and
// `ref pin mut x`: `pin` is a keyword only there.
bool peek_pin(const Cursor& c, size_t ahead = 0);

// A single `=`, not the start of `==` or `=>`.
bool peek_single_eq(const Cursor& c, size_t ahead = 0);

}  // namespace kalmo::syntax
