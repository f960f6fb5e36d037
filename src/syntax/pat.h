#pragma once

// Patterns: every form rustc's parser accepts in a pattern position.
// Patterns are recognised: the grammar steps over one and fails with
// rustc's message where it is not one, and the parse functions keep the
// range of trees it took. The one thing a macro needs of a pattern's parts
// (the select pattern cleaner) is where its binding modes are, which the
// grammar reports as it reads them (`BindingModes`).

#include "builder/result.h"
#include "syntax/cursor.h"
#include "syntax/token_range.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

// The binding modes of a pattern, as the grammar meets them: every tree of
// `ref`, `mut`, `ref mut`, `ref pin mut` (and the unstable `mut ref`,
// `mut ref mut`) before a name, and the `mut`, `pin mut` or `pin const`
// after the `&` of a reference pattern. Trees live in immutable arena
// arrays, so a tree's address identifies it.
//
// `trees` is in source order, and holds before those trees each group
// (tuple, slice, tuple struct, struct, parentheses, invisible group) that
// contains one of them at some depth, so that a reader walking the pattern
// in order meets each entry as the next one. The trees of an invisible
// group whose contents are not read as a pattern (they are kept as they
// are) are not listed.
struct BindingModes {
  Vec<const TokenTree*> trees;
};

// ---- Grammar ---------------------------------------------------------------

// A pattern as in `match` arms and `let` conditions: top-level alternatives
// `A | B` and a leading `|` are allowed. `modes` (when given) learns the
// binding modes read; after a failure it holds an unspecified part of them.
Status recognize_pat(Cursor& c, BindingModes* modes = nullptr);

// A single pattern as in function and closure parameters: a leading `|`
// fails, and a `|` after the pattern is not consumed.
Status recognize_pat_no_top_alt(Cursor& c, BindingModes* modes = nullptr);

}  // namespace kalmo::syntax
