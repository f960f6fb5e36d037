#pragma once

// Whether the compiler makes an identifier of a text: the output encoder
// asks before it writes one, so that no identifier the compiler would
// refuse leaves the core.

#include "tokens/str.h"

namespace kalmo::wire {

// Whether `Ident::new` (or `Ident::new_raw` when `raw`) takes `text`: an
// identifier of the Unicode classes the lexer uses, `$crate` when not raw,
// and no path root or `_` when raw.
bool compiler_takes_ident(Str text, bool raw);

}  // namespace kalmo::wire
