/*
 * Thin wrappers over the syntax layer: the type, expression and pattern forms run a recogniser
 * through `Cursor::recognized`, while paths and literals come back as nodes.
 */
#include "support/syntax/parse_forms.h"

#include "syntax/expr.h"
#include "syntax/pat.h"
#include "syntax/ty.h"

namespace kalmo::syntax {

Result<TokenRange> parse_type(Cursor& c) {
  return c.recognized([](Cursor& c) { return recognize_type(c); });
}

Result<TokenRange> parse_type_no_bounds(Cursor& c) {
  return c.recognized(recognize_type_no_bounds);
}

Result<TokenRange> parse_expr_no_struct(Cursor& c) {
  return c.recognized(recognize_expr_no_struct);
}

Result<TokenRange> parse_pat(Cursor& c) {
  return c.recognized([](Cursor& c) { return recognize_pat(c); });
}

Result<TokenRange> parse_pat_no_top_alt(Cursor& c) {
  return c.recognized([](Cursor& c) { return recognize_pat_no_top_alt(c); });
}

Result<Path> parse_expr_path(Cursor& c) {
  return parse_path(c, PathStyle::Expr);
}

Result<Lit> parse_lit(Cursor& c) {
  const TokenTree* t = c.peek();
  // Looks before taking, so a failure leaves the tree unread; the end of input gives the same
  // error. The two booleans are tested as keywords because they are not literal tokens.
  if (t &&
      (t->is_literal() || t->is_keyword("true") || t->is_keyword("false"))) {
    return classify_literal(c.next());
  }
  return c.error("expected literal");
}

}  // namespace kalmo::syntax
