/*
 * Decides whether a text can be an identifier by walking it once, testing ASCII bytes directly and
 * decoding only the other characters for the Unicode class lookups.
 */
#include "bridge/ident_check.h"

#include "tokens/lexical.h"
#include "tokens/unicode_xid.h"
#include "tokens/utf8.h"

namespace kalmo::wire {

bool compiler_takes_ident(Str text, bool raw) {
  if (text.empty()) return false;
  if (text == "$crate") return !raw;
  if (raw && !can_be_raw(text)) return false;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // Setting bit 0x20 folds upper case onto lower: `A` (0x41) is tested as `a` (0x61).
      const bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
      const bool digit = byte >= '0' && byte <= '9';
      if (!(letter || byte == '_' || (digit && i != 0))) return false;
      ++i;
      continue;
    }
    size_t length = 0;
    const char32_t cp = decode_utf8(text, i, &length);
    if (!(i == 0 ? is_ident_start(cp) : is_ident_continue(cp))) return false;
    i += length;
  }
  return true;
}

}  // namespace kalmo::wire
