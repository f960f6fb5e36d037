#pragma once

// The first stage of the lexer: a cursor that cuts source text into flat
// tokens (identifiers, literals, single punctuation characters, delimiters,
// doc comments), skipping whitespace and plain comments. Building trees out
// of the delimiters is the second stage (lexer.cpp).
//
// It accepts exactly the tokens that rustc's lexer accepts (edition 2024):
// literals are checked as rustc checks them (escapes, code points, one
// character in a character literal, digits of the radix, no carriage return
// inside, no `_` suffix, byte literals ASCII only, C strings without NUL),
// raw identifiers and raw lifetimes cannot name a path root or `_`, unknown
// prefixes (`foo"x"`, `k#x`) and the reserved `#"` and `##` are refused, and
// the text must be valid UTF-8. Anything else is an `Error` token with
// rustc's message, so no token the compiler would refuse is ever made.

#include <cstdint>

#include "tokens/lexical.h"
#include "tokens/str.h"

namespace kalmo::detail {

enum class RawKind : uint8_t {
  Ident,
  RawIdent,     // `r#name`; `text` is `name`
  Lifetime,     // `'name`; `text` is `name`
  RawLifetime,  // `'r#name`; `text` is `name`
  Literal,
  Punct,     // `text` is the one character
  Open,      // `(`, `[` or `{`
  Close,     // `)`, `]` or `}`
  OuterDoc,  // `///` or `/** */`; `text` is the comment's contents
  InnerDoc,  // `//!` or `/*! */`
  Error,     // `text` is the message; the position is where it applies
  End,
};

// The kinds of quoted literal, which differ in what their contents may hold.
enum class Quoted : uint8_t { Char, Byte, Str, ByteStr, CStr };

// Checks the contents of a quoted literal (between its quotes) as rustc
// reads them: escapes, and the characters each kind may hold; `raw` for
// the raw forms, which have no escapes. False with rustc's message in
// `message` on the first fault.
bool check_literal_contents(Str contents, Quoted kind, bool raw, Str& message);

struct RawToken {
  RawKind kind = RawKind::End;
  Str text;
  uint32_t line = 1, column = 1;          // of the first character
  uint32_t end_line = 1, end_column = 1;  // just after the last character
  // Punctuation only: the next character continues an operator.
  bool joint = false;
};

class RawLexer {
 public:
  // `at_file_start`: skip a byte order mark and a shebang line.
  explicit RawLexer(Str text, bool at_file_start = true);

  // The next token; `End` at the end, `Error` (and then `End`) on bad input.
  RawToken next();

 private:
  unsigned char byte(size_t ahead = 0) const {
    return pos_ + ahead < text_.size()
               ? static_cast<unsigned char>(text_[pos_ + ahead])
               : 0;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  // The code point `ahead` bytes on and its length in bytes (invalid UTF-8
  // reads as U+FFFD of length 1; the end as 0 of length 0).
  char32_t code_point(size_t ahead, size_t* length) const;
  // The code point after the one at `pos_ + ahead`.
  char32_t code_point_after(size_t ahead) const;
  void bump();
  void bump(size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) bump();
  }
  void bump_code_point();
  bool ident_start_at(size_t ahead) const;
  void eat_ident_continue();

  // Skips whitespace and plain comments; stops at a doc comment.
  bool skip_trivia(RawToken* error);
  void skip_shebang();
  bool punct_follows() const;

  RawToken start_token() const;
  RawToken finish(RawToken token, RawKind kind);
  RawToken error(uint32_t line, uint32_t column, Str message);

  RawToken line_comment_doc();
  RawToken block_comment(bool* is_doc);
  RawToken ident_or_prefixed_literal();
  RawToken number();
  RawToken quote_or_lifetime();
  RawToken quoted(RawToken token, Quoted kind);
  RawToken single_quoted(RawToken token, Quoted kind);
  RawToken unexpected_character();
  RawToken raw_string(RawToken token, Quoted kind);
  // Eats the suffix of a literal whose contents are checked; an error when
  // the suffix is `_` alone.
  RawToken literal_with_suffix(RawToken token);
  RawToken reserved_prefix(RawToken token, size_t name_start);

  Str text_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
  bool failed_ = false;
  // Where the text stops being valid UTF-8 (its size when it is valid).
  size_t invalid_utf8_at_ = 0;
  Str message_;  // a composed error message, in the arena
};

}  // namespace kalmo::detail
