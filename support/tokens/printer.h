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
// contents. Works at any nesting depth.
std::string print_tokens(const TokenStream& tokens);

}  // namespace kalmo
