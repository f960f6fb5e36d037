/*
 * Decides which identifier trees may serve as names and reads one from the cursor, failing with a
 * message that depends on the tree found.
 */
#include "syntax/ident.h"

#include "syntax/keywords.h"
#include "syntax/lookahead.h"
#include "tokens/text.h"

namespace kalmo::syntax {

bool is_plain_ident(const TokenTree* t) {
  return t && t->is_ident() && (t->is_raw() || !is_keyword(t->text()));
}

bool is_path_segment_ident(const TokenTree* t) {
  return is_plain_ident(t) ||
         (t && t->is_ident() && is_path_segment_keyword(t->text()));
}

Result<TokenTree> expect_ident(Cursor& c, bool (*accepts)(const TokenTree*)) {
  if (accepts(c.peek())) return c.next();
  // The refused tree makes skip_ident fail too, without moving the cursor, so its error is always
  // there to take.
  return skip_ident(c, accepts).take_error();
}

Status skip_ident(Cursor& c, bool (*accepts)(const TokenTree*)) {
  const TokenTree* t = c.peek();
  if (accepts(t)) {
    c.advance();
    return {};
  }
  if (t && t->is_ident()) {
    return c.error(
        concat({"expected identifier, found keyword ", describe(*t)}));
  }
  return c.error("expected identifier");
}

}  // namespace kalmo::syntax
