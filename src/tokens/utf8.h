#pragma once

// UTF-8 encoding and decoding of code points.

#include "tokens/text.h"

namespace kalmo {

// Appends the UTF-8 encoding of `code` (at most U+10FFFF) to `out`.
void append_utf8(Text& out, char32_t code);

// The code point at `s[i]` of valid UTF-8 (a sequence cut short by the
// end reads as far as it goes) and its length in bytes.
inline char32_t decode_utf8(Str s, size_t i, size_t* length) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (i + n > s.size()) n = s.size() - i;
  char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  *length = n;
  return cp;
}

}  // namespace kalmo
