#pragma once

// The `parse_*` forms that only tests and fuzzers use: each runs a
// recogniser of the syntax layer and keeps the range of trees it took
// (or, for paths and literals, the node it built), so that a test can
// parse a case whole with `parse_all` and print it back.

#include "syntax/cursor.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "syntax/token_range.h"

namespace kalmo::syntax {

// A full type; a type without `+` bounds.
Result<TokenRange> parse_type(Cursor& c);
Result<TokenRange> parse_type_no_bounds(Cursor& c);

// An expression where `Path {` opens the following body.
Result<TokenRange> parse_expr_no_struct(Cursor& c);

// A pattern with top-level alternatives; a single one.
Result<TokenRange> parse_pat(Cursor& c);
Result<TokenRange> parse_pat_no_top_alt(Cursor& c);

// A path as in expressions, `Vec::<u8>::new`.
Result<Path> parse_expr_path(Cursor& c);

// A literal token, or `true`/`false`.
Result<Lit> parse_lit(Cursor& c);

}  // namespace kalmo::syntax
