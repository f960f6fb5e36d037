#pragma once

// `quote` through the lexer of Rust source: the reference that the core's
// one-pass reading of templates must agree with (tests only).

#include <initializer_list>

#include "builder/quote.h"
#include "tokens/optional.h"

namespace kalmo {

// The tokens of `rust_template` as the lexer reads them, each carrying
// `span`, with every `$name` replaced by the trees of argument `name`, and
// a punctuation character just before a hole joint only when the hole
// starts with punctuation. Empty when the template does not lex or names
// an unknown argument.
Optional<TokenStream> quote_with_lexer(
    Span span, Str rust_template, std::initializer_list<QuoteArg> args = {});

}  // namespace kalmo
