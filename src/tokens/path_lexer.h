#pragma once

// The lexer of a path written inside a string literal, such as the value of
// the `crate` option: the tokens a path of modules is made of, nothing else.

#include "tokens/optional.h"
#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

// The identifiers (raw ones too) and `:` punctuation of `text`, each
// carrying `span`, separated by whitespace and plain comments as the
// compiler's lexer separates tokens; `::` is a joint `:` and an alone one.
// Any other token (a literal, a lifetime, a group, other punctuation, a doc
// comment), or one the compiler would refuse (`r#crate`, an unterminated
// comment), makes the text no such path: the result is empty. Where it is
// not, the trees are exactly those the compiler lexes from `text`.
Optional<TokenStream> lex_path_text(Str text, Span span);

}  // namespace kalmo
