#include "tokens/path_lexer.h"

#include <cstddef>

#include "tokens/inline_once.h"
#include "tokens/lexical.h"
#include "tokens/unicode_xid.h"
#include "tokens/utf8.h"
#include "tokens/vec.h"

namespace kalmo {

namespace {

// Reads `text`, which is valid UTF-8 (a string literal's value), one code
// point or byte at a time.
class PathText {
 public:
  explicit PathText(Str text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  size_t pos() const { return pos_; }
  KALMO_INLINE_ONCE Str from(size_t start) const {
    return text_.substr(start, pos_ - start);
  }

  unsigned char byte(size_t ahead = 0) const {
    return pos_ + ahead < text_.size()
               ? static_cast<unsigned char>(text_[pos_ + ahead])
               : 0;
  }

  // The code point `ahead` bytes on and its length (0 at the end).
  char32_t code_point(size_t ahead, size_t* length) const {
    const size_t at = pos_ + ahead;
    if (at >= text_.size()) {
      *length = 0;
      return 0;
    }
    return decode_utf8(text_, at, length);
  }

  void bump(size_t bytes = 1) { pos_ += bytes; }

  bool ident_start_at(size_t ahead) const {
    size_t length = 0;
    const char32_t cp = code_point(ahead, &length);
    return length != 0 && is_ident_start(cp);
  }

  KALMO_INLINE_ONCE void eat_ident_continue() {
    size_t length = 0;
    while (!at_end() && is_ident_continue(code_point(0, &length))) {
      bump(length);
    }
  }

  // Skips whitespace and plain comments. False at a doc comment, which
  // would be an attribute, or at an unterminated block comment.
  bool skip_trivia();

 private:
  Str text_;
  size_t pos_ = 0;
};

bool PathText::skip_trivia() {
  while (!at_end()) {
    size_t length = 0;
    if (is_rust_whitespace(code_point(0, &length))) {
      bump(length);
      continue;
    }
    if (byte() != '/') return true;
    if (byte(1) == '/') {
      if (is_line_doc_comment(byte(2), byte(3))) return false;
      while (!at_end() && byte() != '\n') bump();
      continue;
    }
    if (byte(1) != '*') return true;
    if (is_block_doc_comment(byte(2), byte(3))) return false;
    bump(2);
    size_t depth = 1;
    while (depth > 0) {
      if (at_end()) return false;
      if (byte() == '/' && byte(1) == '*') {
        ++depth;
        bump(2);
      } else if (byte() == '*' && byte(1) == '/') {
        --depth;
        bump(2);
      } else {
        bump();
      }
    }
  }
  return true;
}

}  // namespace

Optional<TokenStream> lex_path_text(Str text, Span span) {
  PathText t(text);
  Vec<TokenTree> trees;
  while (true) {
    if (!t.skip_trivia()) return {};
    if (t.at_end()) break;
    if (t.byte() == ':') {
      t.bump();
      // Joint when the next character continues the operator; in a path
      // that can only be the second `:` of `::`.
      const Spacing spacing = t.byte() == ':' ? Spacing::Joint : Spacing::Alone;
      trees.push_back(TokenTree::punct(':', spacing, span));
      continue;
    }
    const bool raw = t.byte() == 'r' && t.byte(1) == '#' && t.ident_start_at(2);
    if (raw) t.bump(2);
    if (!t.ident_start_at(0)) return {};
    // XID_Continue holds every character that may start an identifier.
    const size_t start = t.pos();
    t.eat_ident_continue();
    const Str name = t.from(start);
    if (raw && !can_be_raw(name)) return {};
    trees.push_back(TokenTree::ident(name, span, raw));
  }
  return TokenStream(trees);
}

}  // namespace kalmo
