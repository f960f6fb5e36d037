#pragma once

// Unicode identifier classes (XID_Start, XID_Continue) for the lexer, as
// the compiler has them (unicode_xid_table.h, generated from it).

#include <cstdint>

namespace kalmo {

// Whether `cp` may start an identifier: XID_Start or `_`.
bool is_ident_start(char32_t cp);
// Whether `cp` may continue an identifier: XID_Continue.
bool is_ident_continue(char32_t cp);

namespace xid_table {

// The code points from `first` to `last`.
struct CodepointRange {
  char32_t first;
  char32_t last;
};

}  // namespace xid_table

}  // namespace kalmo
