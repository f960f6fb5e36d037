#pragma once

// What a grammar function expected where the input did not hold, and how
// messages show a token.

#include "syntax/cursor.h"
#include "tokens/str.h"

namespace kalmo::syntax {

// Collects what a parser looked for at one position, so that a failure can
// say "expected one of: `fn`, `unsafe`, identifier". Only views are kept,
// so a grammar function that makes one has nothing to destroy.
class Lookahead {
 public:
  explicit Lookahead(const Cursor& cursor) : cursor_(cursor) {}
  Lookahead(const Lookahead&) = delete;
  Lookahead& operator=(const Lookahead&) = delete;

  bool peek_punct(char ch);
  bool peek_keyword(Str word);
  bool peek_ident();
  bool peek_literal();
  bool peek_lifetime();
  bool peek_group(Delimiter delimiter);
  // Records an expectation with a free description such as "type".
  void expect(Str description);

  MacroError error() const;

 private:
  // A token, shown in backticks, or a description shown as it is.
  struct Expected {
    Str text;
    bool token;
  };
  void add(Str text, bool token);

  const Cursor& cursor_;
  // The first expectations here; more, which no grammar function collects
  // today, in the arena.
  static constexpr size_t kInline = 12;
  Expected inline_[kInline];
  Expected* expected_ = inline_;
  size_t count_ = 0;
  size_t capacity_ = kInline;
};

// Textual description of a tree for messages: `fn`, `;`, literal `1`.
Str describe(const TokenTree& tree);

}  // namespace kalmo::syntax
