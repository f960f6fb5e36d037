#pragma once

// Unicode identifier classes (XID_Start, XID_Continue) for the lexer.

#include <cstdint>

namespace kalmo {

// Whether `cp` may start an identifier: XID_Start or `_`.
bool is_ident_start(char32_t cp);
// Whether `cp` may continue an identifier: XID_Continue.
bool is_ident_continue(char32_t cp);

}  // namespace kalmo
