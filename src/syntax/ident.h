#pragma once

// Identifiers as names: which identifier trees can name something, and
// reading one with the parsers' message when the tree cannot.

#include "builder/result.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

// A raw identifier, or one that is not a keyword: what can name an item, a
// binding, a field or a parameter. False for nullptr and other trees.
bool is_plain_ident(const TokenTree* t);

// A plain identifier, or one of the keywords that may be a path segment:
// `self`, `Self`, `super`, `crate`, `$crate`.
bool is_path_segment_ident(const TokenTree* t);

// Takes the identifier at the cursor when `accepts` it. Fails with
// "expected identifier, found keyword `fn`" at any other identifier, and
// with "expected identifier" at anything else.
Result<TokenTree> expect_ident(
    Cursor& c, bool (*accepts)(const TokenTree*) = is_plain_ident);
// The same, stepping over the identifier.
Status skip_ident(Cursor& c,
                  bool (*accepts)(const TokenTree*) = is_plain_ident);

}  // namespace kalmo::syntax
