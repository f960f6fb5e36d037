#include "tokens/unicode_xid.h"

#include <cstddef>

#include "tokens/inline_once.h"
#include "tokens/unicode_xid_table.h"
#include "tokens/utf8.h"

namespace kalmo {

namespace {

using xid_table::CodepointRange;

template <size_t N>
KALMO_INLINE_ONCE bool in_table(const CodepointRange (&table)[N], char32_t cp) {
  // The number of ranges that start at or before `cp` (a binary search);
  // the last of them is the one that may hold it.
  size_t low = 0, high = N;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (cp < table[mid].first) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low != 0 && cp <= table[low - 1].last;
}

}  // namespace

bool is_ident_start(char32_t cp) {
  if (cp < 0x80) return is_ascii_ident_start(cp);
  return in_table(xid_table::kStart, cp);
}

bool is_ident_continue(char32_t cp) {
  if (cp < 0x80) return is_ascii_ident_continue(cp);
  return in_table(xid_table::kContinue, cp);
}

bool is_ident_text(Str text) {
  size_t length = 0;
  for (size_t i = 0; i < text.size(); i += length) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Most identifiers are ASCII: their bytes are tested here, without
    // decoding or a call per character.
    if (byte < 0x80) {
      length = 1;
      if (!(i == 0 ? is_ascii_ident_start(byte)
                   : is_ascii_ident_continue(byte))) {
        return false;
      }
      continue;
    }
    const char32_t cp = decode_utf8(text, i, &length);
    if (!(i == 0 ? is_ident_start(cp) : is_ident_continue(cp))) return false;
  }
  return !text.empty();
}

}  // namespace kalmo
