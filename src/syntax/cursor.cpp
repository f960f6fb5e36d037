#include "syntax/cursor.h"

#include "tokens/text.h"
#include "tokens/token_arena.h"

namespace kalmo::syntax {

bool Cursor::peek_punct(char ch, size_t ahead) const noexcept {
  const TokenTree* t = peek(ahead);
  return t && t->is_punct(ch);
}

bool Cursor::peek_keyword(Str word, size_t ahead) const noexcept {
  const TokenTree* t = peek(ahead);
  return t && t->is_keyword(word);
}

bool Cursor::peek_ident(size_t ahead) const noexcept {
  const TokenTree* t = peek(ahead);
  return t && t->is_ident();
}

bool Cursor::peek_literal(size_t ahead) const noexcept {
  const TokenTree* t = peek(ahead);
  return t && t->is_literal();
}

bool Cursor::peek_group(Delimiter delimiter, size_t ahead) const noexcept {
  const TokenTree* t = peek(ahead);
  return t && t->is_group(delimiter);
}

bool Cursor::peek_lifetime(size_t ahead) const noexcept {
  const TokenTree* t = peek(ahead);
  return t && t->is_punct('\'') && t->spacing() == Spacing::Joint &&
         peek_ident(ahead + 1);
}

bool Cursor::peek_op(Str op, size_t ahead) const noexcept {
  for (size_t i = 0; i < op.size(); ++i) {
    const TokenTree* t = peek(ahead + i);
    if (!t || !t->is_punct(op[i])) return false;
    if (i + 1 < op.size() && t->spacing() != Spacing::Joint) return false;
  }
  return !op.empty();
}

bool Cursor::skip_punct(char ch) noexcept {
  if (!peek_punct(ch)) return false;
  ++pos_;
  return true;
}

bool Cursor::skip_keyword(Str word) noexcept {
  if (!peek_keyword(word)) return false;
  ++pos_;
  return true;
}

bool Cursor::skip_op(Str op) noexcept {
  if (!peek_op(op)) return false;
  pos_ += op.size();
  return true;
}

bool Cursor::skip_group(Delimiter delimiter) noexcept {
  if (!peek_group(delimiter)) return false;
  ++pos_;
  return true;
}

Optional<TokenTree> Cursor::eat_punct(char ch) noexcept {
  if (!peek_punct(ch)) return nullopt;
  return next();
}

Optional<TokenTree> Cursor::eat_keyword(Str word) noexcept {
  if (!peek_keyword(word)) return nullopt;
  return next();
}

// When `recognize` fails, the error is returned at once and the position stays wherever the
// recogniser left it. A caller that wants to try something else needs a fork taken beforehand.
Result<TokenRange> Cursor::recognized(Status (*recognize)(Cursor&)) {
  const size_t start = pos_;
  KALMO_CHECK(recognize(*this));
  return range_from(start);
}

TokenRange Cursor::range_from(size_t start) const {
  assert(start <= pos_);
  return TokenRange(*stream_, start, pos_);
}

MacroError Cursor::error(Str message) const {
  if (eof()) {
    return MacroError::at(end_span_,
                          concat({"unexpected end of input, ", message}));
  }
  return MacroError::at(span(), message);
}

}  // namespace kalmo::syntax
