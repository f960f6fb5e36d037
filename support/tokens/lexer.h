#pragma once

// Rust source text to token trees, the trees the compiler hands a
// procedural macro: comments dropped, doc comments turned into `#[doc = ".."]`
// attributes, multi-character operators split into joint punctuation.

#include <cassert>
#include <cstdint>
#include <utility>

#include "support/tokens/source_map.h"
#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

// Why a text could not be lexed, at a 1-based line and column (characters).
struct LexError {
  Str message;  // in the token arena
  uint32_t line = 0;
  uint32_t column = 0;
};

// The trees of a lexed text, or why it could not be lexed. A stream is a
// pointer into the arena, so holding an empty one beside the error costs
// nothing worth a union.
class LexResult {
 public:
  LexResult(TokenStream tokens) : tokens_(tokens) {}  // NOLINT
  LexResult(LexError error)                           // NOLINT
      : error_(error), ok_(false) {}

  bool ok() const { return ok_; }

  // The trees; only of a result that is ok().
  const TokenStream& tokens() const {
    assert(ok_);
    return tokens_;
  }

  // Why the text was refused; only of a result that is not ok().
  const LexError& error() const {
    assert(!ok_);
    return error_;
  }

 private:
  TokenStream tokens_;
  LexError error_;
  bool ok_ = true;
};

// Lexes `text`, a source file: every token and group gets a fresh span from
// `map`, which keeps a copy of the text with its CR LF line breaks turned
// into LF, as rustc reads a file. Only tokens that rustc accepts are made.
LexResult lex(Str text, SourceMap& map);

// Lexes `text` with every token and group carrying `span`, for text that is
// part of one token elsewhere (such as a path inside a string literal). The
// text is taken as it is: a CR inside a literal or doc comment is refused,
// since the compiler would not make that token back from its text.
LexResult lex_with_span(Str text, Span span);

}  // namespace kalmo
