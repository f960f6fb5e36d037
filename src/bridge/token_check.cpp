#include "bridge/token_check.h"

#include "tokens/lexical.h"
#include "tokens/unicode_xid.h"

namespace kalmo::wire {

bool compiler_takes_ident(Str text, bool raw) {
  // Only `$crate` starts with `$`; testing the byte first spares the
  // comparison for every other identifier.
  if (!text.empty() && text[0] == '$') return !raw && text == "$crate";
  if (raw && !can_be_raw(text)) return false;
  return is_ident_text(text);
}

bool valid_utf8_from(Str text, size_t from) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = from; i < n;) {
    const unsigned char lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The lead byte fixes the length and the range of the second byte,
    // which rules out overlong forms, surrogates and code points beyond
    // U+10FFFF.
    size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace kalmo::wire
