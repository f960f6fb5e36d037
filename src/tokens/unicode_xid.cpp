#include "tokens/unicode_xid.h"

#include <cstddef>

#include "tokens/unicode_xid_table.h"

namespace kalmo {

namespace {

using xid_table::CodepointRange;

template <size_t N>
bool in_table(const CodepointRange (&table)[N], char32_t cp) {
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
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
  }
  return in_table(xid_table::kStart, cp);
}

bool is_ident_continue(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= '0' && cp <= '9') || cp == '_';
  }
  return in_table(xid_table::kContinue, cp);
}

}  // namespace kalmo
