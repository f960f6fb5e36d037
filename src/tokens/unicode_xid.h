#pragma once

// The characters of identifiers, in the one set that the core and its
// lexers share. The compiler's classes take code points (decode UTF-8
// first, tokens/utf8.h); the ASCII classes are the part of them that the
// core's own code templates are written in.

#include <cstdint>

#include "tokens/str.h"

namespace kalmo {

// Whether `c` is an ASCII letter or `_`.
[[gnu::always_inline]] constexpr bool is_ascii_ident_start(char32_t c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Whether `c` is an ASCII letter, digit or `_`.
[[gnu::always_inline]] constexpr bool is_ascii_ident_continue(char32_t c) {
  return is_ascii_ident_start(c) || (c >= '0' && c <= '9');
}

// Whether `cp` may start an identifier: XID_Start or `_`, as the compiler
// has them (unicode_xid_table.h, generated from it).
bool is_ident_start(char32_t cp);
// Whether `cp` may continue an identifier: XID_Continue.
bool is_ident_continue(char32_t cp);
// A byte of UTF-8 is not a code point: decode it first, or ask the ASCII
// classes.
bool is_ident_start(char) = delete;
bool is_ident_start(unsigned char) = delete;
bool is_ident_continue(char) = delete;
bool is_ident_continue(unsigned char) = delete;

// Whether `text`, valid UTF-8, is one identifier by the compiler's classes:
// a start code point, then continuing ones. `_` alone is one; keywords and
// the `r#` prefix are not told apart.
bool is_ident_text(Str text);

namespace xid_table {

// The code points from `first` to `last`.
struct CodepointRange {
  char32_t first;
  char32_t last;
};

}  // namespace xid_table

}  // namespace kalmo
