#pragma once

// Generic parameters `<'a: 'b, T: Clone + ?Sized = u8, const N: usize = 3>`,
// bounds (`Clone`, `?Sized`, `'a`, `for<'b> Fn(&'b u8)`, `use<'a, T>`) and
// where clauses. Nothing reads their parts, so they are recognised: the
// grammar steps over them and fails with rustc's message where they do not
// hold, and the parse functions keep the range of trees they took.

#include "builder/result.h"
#include "syntax/cursor.h"
#include "syntax/token_range.h"
#include "tokens/str.h"

namespace kalmo::syntax {

// ---- Grammar ---------------------------------------------------------------

// Optional `<…>`: nothing when the cursor is not on `<`.
Status recognize_generics(Cursor& c);
// Optional `where …`: nothing when the cursor is not on `where`. Stops
// before a `{` or `;` that is not part of a predicate.
Status recognize_where_clause(Cursor& c);
// `for<…>` (the cursor is on `for`), or `unsafe<…>` with `keyword`
// "unsafe" (an unsafe binder type `unsafe<'a> &'a T`).
Status recognize_bound_lifetimes(Cursor& c, Str keyword = "for");
// One or more bounds separated by `+` (a trailing `+` allowed); with
// `allow_empty`, zero bounds are accepted too (`T:` in a where clause).
Status recognize_bounds(Cursor& c, bool allow_empty);
// One bound: a lifetime, `use<…>`, or a trait bound (`?Sized`, `!Copy`,
// `const Tr`, `[const] Tr`, `~const Tr`, `async Fn()`,
// `for<'a> Fn(&'a u8)`, `(Tr)`, a `$b:path` in its invisible group).
Status recognize_bound(Cursor& c);
// Whether a bound can start at the cursor: a lifetime, `?`, `!`, a
// constness, `async`, `for`, `(`, an invisible group, `use` or a path.
bool peek_bound_start(const Cursor& c);
// `'b + 'c` after a lifetime's `:`; possibly empty.
Status recognize_lifetime_bounds(Cursor& c);

// ---- Ranges ----------------------------------------------------------------

// The trees of the `<…>` at the cursor; empty when there is none.
Result<TokenRange> parse_generics(Cursor& c);
// The trees of the where clause at the cursor; empty when there is none.
Result<TokenRange> parse_where_clause(Cursor& c);

}  // namespace kalmo::syntax
