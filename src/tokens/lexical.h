#pragma once

// Character rules of Rust's lexical grammar that the core's path lexer and
// the lexer of Rust source share.

#include "tokens/str.h"

namespace kalmo {

// The characters that stand alone as punctuation tokens. `'` is not among
// them: it only appears as part of a lifetime or a character literal.
constexpr bool is_punct_char(unsigned char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

// Rust's Pattern_White_Space.
constexpr bool is_rust_whitespace(char32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Whether a comment is a doc comment, from the two characters after its
// opener: `///` (but not `////`) and `//!` after `//`; `/**` (but not
// `/***` or `/**/`) and `/*!` after `/*`.
constexpr bool is_line_doc_comment(unsigned char c2, unsigned char c3) {
  return (c2 == '/' && c3 != '/') || c2 == '!';
}
constexpr bool is_block_doc_comment(unsigned char c2, unsigned char c3) {
  return (c2 == '*' && c3 != '*' && c3 != '/') || c2 == '!';
}

// Whether the compiler takes `name` as a raw identifier or raw lifetime:
// not the path roots, whose meaning `r#` would change, nor `_`.
bool can_be_raw(Str name);

}  // namespace kalmo
