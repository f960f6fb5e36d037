#pragma once

// A position in an immutable token stream. Copying a cursor forks it;
// assigning a fork back commits what the fork consumed.

#include <cassert>

#include "builder/macro_error.h"
#include "builder/result.h"
#include "syntax/token_range.h"
#include "tokens/optional.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

class Cursor {
 public:
  // `stream` must outlive the cursor and its forks. `end_span` is where
  // "unexpected end of input" is reported: the span of the enclosing group,
  // or call_site for a whole macro input.
  explicit Cursor(const TokenStream& stream, Span end_span = Span::call_site())
      : stream_(&stream), trees_(stream.trees()), end_span_(end_span) {}

  bool eof() const { return pos_ >= trees_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return trees_.size() - pos_; }

  // The tree `ahead` places after the current one, or nullptr.
  const TokenTree* peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return i < trees_.size() ? &trees_[i] : nullptr;
  }
  // Takes the current tree; the cursor must not be at the end.
  const TokenTree& next() {
    assert(!eof());
    return trees_[pos_++];
  }
  void advance(size_t n = 1) {
    pos_ = pos_ + n < trees_.size() ? pos_ + n : trees_.size();
  }

  // The peeks and steps read trees that are loaded already and never throw;
  // saying so spares their many callers an exception path per call.
  bool peek_punct(char ch, size_t ahead = 0) const noexcept;
  bool peek_keyword(Str word, size_t ahead = 0) const noexcept;
  // Any identifier, keywords and raw identifiers included.
  bool peek_ident(size_t ahead = 0) const noexcept;
  bool peek_literal(size_t ahead = 0) const noexcept;
  bool peek_group(Delimiter delimiter, size_t ahead = 0) const noexcept;
  // A lifetime or label: a joint `'` followed by an identifier.
  bool peek_lifetime(size_t ahead = 0) const noexcept;
  // A multi-character operator such as "::", "->" or "..=": each character
  // but the last joint with the next.
  bool peek_op(Str op, size_t ahead = 0) const noexcept;

  // Step over the token (or operator) when it is there; false when not.
  bool skip_punct(char ch) noexcept;
  bool skip_keyword(Str word) noexcept;
  bool skip_op(Str op) noexcept;
  bool skip_group(Delimiter delimiter) noexcept;

  // Consume the token when it is there.
  Optional<TokenTree> eat_punct(char ch) noexcept;
  Optional<TokenTree> eat_keyword(Str word) noexcept;

  // The span of the current tree, or the end span at the end.
  Span span() const { return eof() ? end_span_ : trees_[pos_].span(); }
  Span end_span() const { return end_span_; }

  // The trees from the earlier position `start` to here, as a range of
  // this cursor's stream.
  TokenRange range_from(size_t start) const;
  // Runs the recogniser `recognize` here and gives the range it stepped
  // over: the `parse_*` form of a recognised construct.
  Result<TokenRange> recognized(Status (*recognize)(Cursor&));

  // An error at the current tree; at the end, "unexpected end of input, "
  // followed by the message, at the end span.
  MacroError error(Str message) const;

  bool same_stream(const Cursor& other) const {
    return stream_ == other.stream_;
  }
  Cursor& operator=(const Cursor& other) {
    assert(same_stream(other));
    pos_ = other.pos_;
    return *this;
  }
  Cursor(const Cursor&) = default;

 private:
  const TokenStream* stream_;
  TreeList trees_;
  size_t pos_ = 0;
  Span end_span_;
};

}  // namespace kalmo::syntax
