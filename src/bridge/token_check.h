#pragma once

// Whether the compiler makes a token of a text or character: the output
// encoder asks before it writes one, and the input decoder too, so that no
// token the compiler would refuse crosses.

#include "tokens/lexical.h"
#include "tokens/str.h"

namespace kalmo::wire {

// Whether `Ident::new` (or `Ident::new_raw` when `raw`) takes `text`: an
// identifier of the Unicode classes the lexer uses, `$crate` when not raw,
// and no path root or `_` when raw.
bool compiler_takes_ident(Str text, bool raw);

// Whether `text` is UTF-8 from byte `from` on, the bytes before it being
// ASCII.
bool valid_utf8_from(Str text, size_t from);

// Whether `text` is UTF-8, which every text the compiler sends or takes is.
// Most texts are ASCII, which is tested here inline.
[[gnu::always_inline]] inline bool valid_utf8(Str text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return valid_utf8_from(text, i);
    }
  }
  return true;
}

// Whether `Punct::new` takes `ch`: the lexer's punctuation, and `'`, which
// the compiler joins to an identifier for a lifetime.
[[gnu::always_inline]] inline bool compiler_takes_punct(char ch) {
  return ch == '\'' || is_punct_char(static_cast<unsigned char>(ch));
}

// Whether `text` is a string literal whose characters all stand for
// themselves (printable ASCII other than `\\`, `"` and `'`), which the
// compiler side makes from its value with `Literal::string`.
[[gnu::always_inline]] inline bool is_plain_string(Str text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
    return false;
  }
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c < ' ' || c > '~' || c == '\\' || c == '"' || c == '\'') return false;
  }
  return true;
}

}  // namespace kalmo::wire
