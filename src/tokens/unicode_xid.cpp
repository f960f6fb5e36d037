#include "tokens/unicode_xid.h"

#include <algorithm>
#include <iterator>

#include "tokens/unicode_xid_table.h"

namespace kalmo {

namespace {

using xid_table::CodepointRange;

template <size_t N>
bool in_table(const CodepointRange (&table)[N], char32_t cp) {
  const CodepointRange* it = std::upper_bound(
      std::begin(table), std::end(table), cp,
      [](char32_t value, const CodepointRange& r) { return value < r.first; });
  return it != std::begin(table) && cp <= std::prev(it)->last;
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
