/*
 * Collects what a parser looked for at the cursor, so that one error can name all of it. Each peek
 * that fails records its alternative through add, and one that succeeds records nothing but leaves
 * earlier entries in place. error() then joins the entries in the order they were tried.
 * describe() serves the other side, naming a tree that was found.
 */
#include "syntax/lookahead.h"

#include "tokens/inline_once.h"
#include "tokens/text.h"
#include "tokens/token_arena.h"

namespace kalmo::syntax {

namespace lookahead_text {

// Every ASCII character, so that one can be shown as a view.
struct AsciiTable {
  char chars[128];
  constexpr AsciiTable() : chars() {
    for (int i = 0; i < 128; ++i) chars[i] = static_cast<char>(i);
  }
};
constexpr AsciiTable kAscii;

// A one-character view with static storage (punctuation is ASCII).
Str one_char(char ch) {
  // The mask keeps the index inside the table for any `ch`. As the table is static, a recorded
  // view stays valid until error() reads it.
  return {&kAscii.chars[static_cast<unsigned char>(ch) & 127], 1};
}

KALMO_INLINE_ONCE Str quoted(Str text) { return concat({"`", text, "`"}); }
}  // namespace lookahead_text

void Lookahead::add(Str text, bool token) {
  // Doubles the array when full, which only works if the capacity starts above zero. The old array
  // is left to the arena.
  if (count_ == capacity_) {
    auto* grown = static_cast<Expected*>(
        current_arena().allocate(2 * capacity_ * sizeof(Expected)));
    for (size_t i = 0; i < count_; ++i) grown[i] = expected_[i];
    expected_ = grown;
    capacity_ *= 2;
  }
  expected_[count_++] = {text, token};
}

bool Lookahead::peek_punct(char ch) {
  if (cursor_.peek_punct(ch)) return true;
  add(lookahead_text::one_char(ch), true);
  return false;
}

bool Lookahead::peek_keyword(Str word) {
  if (cursor_.peek_keyword(word)) return true;
  add(word, true);
  return false;
}

bool Lookahead::peek_ident() {
  if (cursor_.peek_ident()) return true;
  add("identifier", false);
  return false;
}

bool Lookahead::peek_literal() {
  if (cursor_.peek_literal()) return true;
  add("literal", false);
  return false;
}

bool Lookahead::peek_lifetime() {
  if (cursor_.peek_lifetime()) return true;
  add("lifetime", false);
  return false;
}

bool Lookahead::peek_group(Delimiter delimiter) {
  if (cursor_.peek_group(delimiter)) return true;
  switch (delimiter) {
    case Delimiter::Parenthesis:
      add("parentheses", false);
      break;
    case Delimiter::Brace:
      add("curly braces", false);
      break;
    case Delimiter::Bracket:
      add("square brackets", false);
      break;
    case Delimiter::None:
      add("invisible group", false);
      break;
  }
  return false;
}

// Records without testing, for an alternative the caller has checked for itself.
void Lookahead::expect(Str description) { add(description, false); }

MacroError Lookahead::error() const {
  Text message;
  size_t shown = 0;
  for (size_t i = 0; i < count_; ++i) {
    const Expected& e = expected_[i];
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) {
      // The flag is compared too, so a keyword and a description with the same text both appear.
      seen = expected_[j].text == e.text && expected_[j].token == e.token;
    }
    if (seen) continue;
    message += shown++ == 0 ? "" : ", ";
    if (e.token) message += '`';
    message += e.text;
    if (e.token) message += '`';
  }
  if (shown == 0) {
    message += "unexpected token";
  } else {
    // The prefix depends on how many distinct entries were shown: `fn` tried twice gives "expected
    // `fn`", while `fn` and then an identifier give "expected one of: `fn`, identifier".
    message.prepend(shown == 1 ? "expected " : "expected one of: ");
  }
  // At the end there is no tree to point at, so the error takes the cursor's end span.
  if (cursor_.eof()) {
    message.prepend("unexpected end of input, ");
    return MacroError::at(cursor_.end_span(), message);
  }
  return MacroError::at(cursor_.span(), message);
}

Str describe(const TokenTree& tree) {
  switch (tree.kind()) {
    case TokenKind::Ident:
      // The `r#` is put back here, so a raw identifier is not mistaken for the keyword.
      return concat({"`", tree.is_raw() ? "r#" : "", tree.text(), "`"});
    case TokenKind::Punct:
      return lookahead_text::quoted(
          lookahead_text::one_char(tree.punct_char()));
    case TokenKind::Literal:
      return concat({"literal `", tree.text(), "`"});
    case TokenKind::Group:
      switch (tree.delimiter()) {
        case Delimiter::Parenthesis:
          return "`(`";
        case Delimiter::Brace:
          return "`{`";
        case Delimiter::Bracket:
          return "`[`";
        case Delimiter::None:
          return "invisible group";
      }
  }
  return "token";
}

}  // namespace kalmo::syntax
