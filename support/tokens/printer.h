#pragma once

// Token trees back to readable Rust source.

#include <string>

#include "tokens/token_stream.h"

namespace kalmo {

// Rust text that lexes back to the same trees: tokens separated by a space
// except where the layout is unambiguous (after joint punctuation, inside
// parentheses, before `,` and `;`, around `::` and `.`), a new line after `;`
// and after items and attributes, brace groups with statements or items laid
// out over several indented lines. Groups without delimiters print their
// contents. Works at any nesting depth. With `DocComments::kAsComments`,
// `#[doc = "…"]` and `#![doc = "…"]` print as the `///` and `//!` lines
// they came from, where such a line lexes back to the same literal.
enum class DocComments { kAsAttributes, kAsComments };
std::string print_tokens(const TokenStream& tokens,
                         DocComments docs = DocComments::kAsAttributes);

}  // namespace kalmo
