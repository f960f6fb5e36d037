#pragma once

// Whether the compiler makes a token of a text or character: the output
// encoder asks before it writes one, and the input decoder too, so that no
// token the compiler would refuse crosses.

#include "tokens/str.h"

namespace kalmo::wire {

// Whether `Ident::new` (or `Ident::new_raw` when `raw`) takes `text`: an
// identifier of the Unicode classes the lexer uses, `$crate` when not raw,
// and no path root or `_` when raw.
bool compiler_takes_ident(Str text, bool raw);

// Whether `text` is UTF-8, which every text the compiler sends or takes is.
bool valid_utf8(Str text);

// Whether `Punct::new` takes `ch`.
bool compiler_takes_punct(char ch);

}  // namespace kalmo::wire
