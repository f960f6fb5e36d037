#pragma once

// Expressions. The grammar follows rustc's precedence and associativity and
// knows exactly where an expression ends; nothing reads an expression's
// parts, so expressions are recognised: the grammar steps over one and
// fails with rustc's message where it is not one, and `parse_expr` keeps
// the range of trees it took. The contents of brace-delimited bodies (block
// expressions, `if`/`while`/`loop`/`for` bodies, closure block bodies) are
// not read: statements are not modelled. The contents of parentheses,
// brackets, struct literals and `match` arms are.

#include "builder/result.h"
#include "syntax/cursor.h"
#include "syntax/token_range.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

// ---- Grammar ---------------------------------------------------------------

// A full expression, with struct literals allowed.
Status recognize_expr(Cursor& c);
// An expression where `Path {` does not start a struct literal: the `{`
// opens the following body, as in `if`/`while` conditions, `match`
// scrutinees and `for … in` iterators.
Status recognize_expr_no_struct(Cursor& c);

// ---- Ranges ----------------------------------------------------------------

Result<TokenRange> parse_expr(Cursor& c);

// ---- Reading an expression's trees -----------------------------------------

// The literal token (or `true`/`false` identifier) of a literal
// expression: one literal token, also when macro_rules substitutions
// (`$l:literal`, `$e:expr`) put it in invisible groups; else nullptr.
// `-1`, `(4)`, `2 + 2`, `#[a] 1`, paths and blocks are not literals.
const TokenTree* literal_token(const TokenRange& expr);
// The expression as written inside the invisible groups in which macro
// substitutions handed it over: the contents of each group that holds
// nothing but one expression.
TokenRange inside_invisible_groups(const TokenRange& expr);

}  // namespace kalmo::syntax
