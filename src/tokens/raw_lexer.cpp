/*
 * Cuts Rust source text into a flat run of tokens with line and column positions, one for each
 * call of next(). That method skips whitespace and plain comments, picks a reader by the first
 * bytes, and the reader moves the shared cursor (offset, line, column) past the token between
 * start_token() and finish(). Delimiters come out as separate open and close tokens without being
 * matched. Token texts are views into the source, so the source must outlive them. The first error
 * sets `failed_`, after which next() reads nothing more.
 */
#include "tokens/raw_lexer.h"

#include <string>

#include "tokens/unicode_xid.h"

namespace kalmo::detail {

namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Rust's Pattern_White_Space.
bool is_whitespace(char32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Delimiters are left out because next() gives them their own kinds. punct_follows() asks here
// too, so a `+` directly before `(` is not joint.
bool is_punct_char(unsigned char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

// Skipping the mark moves only the offset, so the first real character still has the starting
// column. It has to come before the shebang check, which looks for `#!` at the cursor.
RawLexer::RawLexer(std::string_view text, bool at_file_start) : text_(text) {
  if (!at_file_start) return;
  // A byte order mark is not part of the source.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  skip_shebang();
}

RawToken RawLexer::unexpected_character() {
  size_t length = 0;
  char32_t c = code_point(0, &length);
  // The text is built in a member because the returned token only views it; a local string would
  // be gone by the time the caller reads the message.
  message_ = "unexpected character `";
  // The decoder reports a bad byte as U+FFFD of length 1. A U+FFFD really written in the source is
  // three bytes long, so the length tells them apart.
  if (c == 0xFFFD && length == 1) {
    message_ = "invalid UTF-8 in source text";
  } else if (c == '`') {
    message_ = "unexpected character `` ` ``";
  } else {
    message_.append(text_.substr(pos_, length));
    message_ += '`';
    if (c >= 0x80) {
      static const char kHex[] = "0123456789ABCDEF";
      std::string code;
      // Digits come out lowest first and go in at the front, then zeros pad to four: 0xA7 gives
      // `7`, `A7` and finally `00A7`.
      for (char32_t v = c; v != 0; v >>= 4)
        code.insert(code.begin(), kHex[v & 15]);
      while (code.size() < 4) code.insert(code.begin(), '0');
      message_ += " (U+" + code + ")";
    }
  }
  return error(line_, column_, message_);
}

// Decodes without moving the cursor. Length 0 means the end of the text; a malformed sequence
// yields U+FFFD with length 1, so a caller can step over one byte and go on.
char32_t RawLexer::code_point(size_t ahead, size_t* length) const {
  size_t at = pos_ + ahead;
  if (at >= text_.size()) {
    *length = 0;
    return 0;
  }
  auto b = [&](size_t i) { return static_cast<unsigned char>(text_[at + i]); };
  unsigned char lead = b(0);
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  // The lead byte gives the sequence length. A stray continuation byte (0x80 to 0xBF) gets 0 and
  // is refused below, as is a sequence cut off by the end of the text.
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || lead > 0xF4 || at + n > text_.size()) {
    *length = 1;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte, and each further byte adds six. For E2 82
  // AC, n is 3: 0xE2 & 0x0F is 2, then 0x82, then 0x20AC.
  char32_t cp = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) {
      *length = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  *length = n;
  return cp;
}

char32_t RawLexer::code_point_after(size_t ahead) const {
  size_t length = 0;
  code_point(ahead, &length);
  if (length == 0) return 0;
  return code_point(ahead + length, &length);
}

// Moves one byte. UTF-8 continuation bytes leave the column alone, so columns count code points:
// the two bytes of `é` add one.
void RawLexer::bump() {
  if (at_end()) return;
  unsigned char c = byte();
  ++pos_;
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else if ((c & 0xC0) != 0x80) {
    ++column_;
  }
}

void RawLexer::bump_code_point() {
  size_t length = 0;
  code_point(0, &length);
  // An invalid byte counts as one character of its own.
  if (length == 1 && byte() >= 0x80) {
    ++pos_;
    ++column_;
    return;
  }
  bump(length);
}

bool RawLexer::ident_start_at(size_t ahead) const {
  unsigned char c = byte(ahead);
  // The bounds test keeps a position past the end from counting as an identifier character.
  if (c < 0x80) return is_ident_start(c) && pos_ + ahead < text_.size();
  size_t length = 0;
  return is_ident_start(code_point(ahead, &length));
}

void RawLexer::eat_ident_continue() {
  while (!at_end()) {
    unsigned char c = byte();
    if (c < 0x80) {
      if (!is_ident_continue(c)) return;
      // No identifier character is a newline, so the ASCII path can advance offset and column
      // without the line handling in bump().
      ++pos_;
      ++column_;
      continue;
    }
    size_t length = 0;
    if (!is_ident_continue(code_point(0, &length))) return;
    bump(length);
  }
}

// Drops a first line such as `#!/bin/sh` but keeps `#![no_std]`. The newline stays unread, so
// skip_trivia() counts it and later tokens get the right line.
void RawLexer::skip_shebang() {
  if (byte() != '#' || byte(1) != '!') return;
  // `#![` (after any whitespace and comments) opens an inner attribute.
  RawLexer rest(text_.substr(pos_ + 2), /*at_file_start=*/false);
  RawToken ignored;
  // The scratch lexer looks ahead on a copy of the view, so this lexer's cursor and failure state
  // are untouched.
  if (rest.skip_trivia(&ignored) && rest.byte() == '[') return;
  while (!at_end() && byte() != '\n') bump();
}

RawToken RawLexer::start_token() const {
  RawToken token;
  token.line = line_;
  token.column = column_;
  // The start offset travels in `text` until `finish` cuts the text.
  token.text = text_.substr(pos_, 0);
  return token;
}

// For the kinds left out of the test, the reader has already set `text` to the bare name or
// comment body. For the rest, `text` must still be the empty view from start_token(), whose
// address gives the start offset.
RawToken RawLexer::finish(RawToken token, RawKind kind) {
  size_t start = static_cast<size_t>(token.text.data() - text_.data());
  if (kind != RawKind::RawIdent && kind != RawKind::Lifetime &&
      kind != RawKind::RawLifetime && kind != RawKind::OuterDoc &&
      kind != RawKind::InnerDoc) {
    token.text = text_.substr(start, pos_ - start);
  }
  token.kind = kind;
  token.end_line = line_;
  token.end_column = column_;
  return token;
}

// The token keeps a view of `message`, so callers pass string literals or the member `message_`.
// Start and end are the same position.
RawToken RawLexer::error(uint32_t line, uint32_t column,
                         std::string_view message) {
  failed_ = true;
  RawToken token;
  token.kind = RawKind::Error;
  token.text = message;
  token.line = token.end_line = line;
  token.column = token.end_column = column;
  return token;
}

// Returns true at the end of the text, at a doc comment or at anything else that is not trivia.
// False means an unterminated block comment, whose error is in `error_out`.
bool RawLexer::skip_trivia(RawToken* error_out) {
  while (!at_end()) {
    unsigned char c = byte();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      bump();
      continue;
    }
    if (c >= 0x80 || c == '\v' || c == '\f') {
      size_t length = 0;
      // An invalid byte decodes to U+FFFD, which is not whitespace, so it stops the loop and is
      // left for next() to report.
      if (!is_whitespace(code_point(0, &length))) return true;
      bump(length);
      continue;
    }
    if (c != '/') return true;
    if (byte(1) == '/') {
      // `////` is plain because its fourth byte is a slash too. Doc comments stay unread, since
      // next() returns them as tokens.
      bool doc = (byte(2) == '/' && byte(3) != '/') || byte(2) == '!';
      if (doc) return true;
      while (!at_end() && byte() != '\n') bump();
      continue;
    }
    if (byte(1) == '*') {
      bool doc = (byte(2) == '*' && byte(3) != '*' && byte(3) != '/') ||
                 byte(2) == '!';
      if (doc) return true;
      bool is_doc = false;
      // For a plain comment only the Error kind matters; the doc kind that block_comment()
      // otherwise returns is dropped.
      RawToken comment = block_comment(&is_doc);
      if (comment.kind == RawKind::Error) {
        *error_out = comment;
        return false;
      }
      continue;
    }
    return true;
  }
  return true;
}

RawToken RawLexer::block_comment(bool* is_doc) {
  RawToken token = start_token();
  char style = byte(2);
  *is_doc = (style == '*' && byte(3) != '*' && byte(3) != '/') || style == '!';
  bump(2);
  if (*is_doc) bump();
  size_t content_start = pos_;
  size_t content_end = pos_;
  int depth = 1;
  while (depth > 0) {
    if (at_end()) {
      return error(token.line, token.column, "unterminated block comment");
    }
    if (byte() == '/' && byte(1) == '*') {
      ++depth;
      bump(2);
    } else if (byte() == '*' && byte(1) == '/') {
      --depth;
      content_end = pos_;
      bump(2);
    } else {
      bump();
    }
  }
  token.text = text_.substr(content_start, content_end - content_start);
  return finish(token, style == '!' ? RawKind::InnerDoc : RawKind::OuterDoc);
}

// Takes for granted that the cursor is on `///` or `//!`, which holds because skip_trivia() has
// consumed every plain line comment.
RawToken RawLexer::line_comment_doc() {
  RawToken token = start_token();
  RawKind kind = byte(2) == '!' ? RawKind::InnerDoc : RawKind::OuterDoc;
  bump(3);
  size_t content_start = pos_;
  while (!at_end() && byte() != '\n') bump();
  std::string_view content = text_.substr(content_start, pos_ - content_start);
  // Removes the carriage return of a CRLF line ending from the text; the token's end position
  // still lies after it.
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  token.text = content;
  return finish(token, kind);
}

// Called just after a punctuation byte: in `+=` the `+` is joint, in `+ =` it is not.
bool RawLexer::punct_follows() const {
  unsigned char c = byte();
  if (!is_punct_char(c) || at_end()) return false;
  // `//` and `/*` start comments, which separate tokens like whitespace.
  return !(c == '/' && (byte(1) == '/' || byte(1) == '*'));
}

// A suffix is any identifier that touches the literal, such as `u8` in `1u8`. Whether it is a
// known one is not checked here.
void RawLexer::eat_suffix() {
  if (ident_start_at(0)) eat_ident_continue();
}

RawToken RawLexer::next() {
  if (failed_) return RawToken{};
  RawToken trivia_error;
  if (!skip_trivia(&trivia_error)) return trivia_error;
  if (at_end()) {
    RawToken end = start_token();
    end.kind = RawKind::End;
    end.end_line = line_;
    end.end_column = column_;
    return end;
  }
  unsigned char c = byte();
  // Any comment opener still here starts a doc comment, since skip_trivia() has passed the plain
  // ones. Testing it before punctuation keeps `/` from being returned alone.
  if (c == '/' && byte(1) == '/') return line_comment_doc();
  if (c == '/' && byte(1) == '*') {
    bool is_doc = false;
    return block_comment(&is_doc);
  }
  if (is_ascii_digit(c)) return number();
  if (c == '\'') return quote_or_lifetime();
  if (c == '"')
    return quoted(start_token(), '"', "unterminated string literal");
  if (ident_start_at(0)) return ident_or_prefixed_literal();

  RawToken token = start_token();
  switch (c) {
    case '(':
    case '[':
    case '{':
      bump();
      return finish(token, RawKind::Open);
    case ')':
    case ']':
    case '}':
      bump();
      return finish(token, RawKind::Close);
    default:
      break;
  }
  if (is_punct_char(c)) {
    bump();
    RawToken punct = finish(token, RawKind::Punct);
    punct.joint = punct_follows();
    return punct;
  }
  return unexpected_character();
}

// The prefixes `r`, `b`, `c`, `br` and `cr` count only when a quote or `#` follows as tested
// below; otherwise the letters begin an ordinary identifier. `token` is taken before any prefix is
// consumed, so a literal's text includes it.
RawToken RawLexer::ident_or_prefixed_literal() {
  RawToken token = start_token();
  unsigned char c = byte();
  unsigned char c1 = byte(1);
  unsigned char c2 = byte(2);
  if (c == 'r') {
    // `r#name` yields the text `name`. This test needs an identifier after the `#`, so `r#"` goes
    // on to the raw string case.
    if (c1 == '#' && ident_start_at(2)) {
      bump(2);
      size_t name_start = pos_;
      bump_code_point();
      eat_ident_continue();
      token.text = text_.substr(name_start, pos_ - name_start);
      return finish(token, RawKind::RawIdent);
    }
    if (c1 == '"' || (c1 == '#' && (c2 == '#' || c2 == '"'))) {
      bump();
      return raw_string(token);
    }
  } else if (c == 'b' || c == 'c') {
    if (c == 'b' && c1 == '\'') {
      bump();
      return quoted(token, '\'', "unterminated byte literal");
    }
    if (c1 == '"') {
      bump();
      return quoted(token, '"',
                    c == 'b' ? "unterminated byte string literal"
                             : "unterminated C string literal");
    }
    if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
      bump(2);
      return raw_string(token);
    }
  }
  bump_code_point();
  eat_ident_continue();
  return finish(token, RawKind::Ident);
}

// The cursor is on the opening quote, while `token` may start earlier, at a `b` or `c`. Strings
// may span lines, but a byte literal ends in an error at a newline.
RawToken RawLexer::quoted(RawToken token, char quote,
                          std::string_view unterminated) {
  bump();  // the opening quote
  while (true) {
    if (at_end() || (quote == '\'' && byte() == '\n')) {
      return error(token.line, token.column, unterminated);
    }
    unsigned char c = byte();
    // The character after a backslash is skipped unseen, so the inner quote in `"a\"b"` does not
    // close the string. Escapes are not validated.
    if (c == '\\') {
      bump();
      bump_code_point();
      continue;
    }
    bump_code_point();
    if (c == static_cast<unsigned char>(quote)) break;
  }
  eat_suffix();
  return finish(token, RawKind::Literal);
}

// Backslashes have no meaning here; only a quote followed by as many `#`s as opened the string
// ends it.
RawToken RawLexer::raw_string(RawToken token) {
  // At the `#`s or the quote after the `r`.
  size_t hashes = 0;
  while (byte() == '#') {
    ++hashes;
    bump();
  }
  if (byte() != '"') {
    return error(line_, column_,
                 "invalid raw string literal: expected `\"` after the `#`s");
  }
  if (hashes > 255) {
    return error(token.line, token.column,
                 "too many `#` symbols: raw strings may be delimited by up to "
                 "255 `#` symbols");
  }
  bump();
  while (true) {
    if (at_end()) {
      return error(token.line, token.column, "unterminated raw string literal");
    }
    if (byte() == '"') {
      bump();
      size_t closing = 0;
      // In `r##"a"#b"##` the first inner quote finds one `#` of two, so the scan goes on, and the
      // last one finds both. Counting stops at `hashes`, which leaves any extra `#` for the next
      // token.
      while (closing < hashes && byte() == '#') {
        ++closing;
        bump();
      }
      if (closing == hashes) break;
      continue;
    }
    bump();
  }
  eat_suffix();
  return finish(token, RawKind::Literal);
}

RawToken RawLexer::number() {
  RawToken token = start_token();
  // Reports whether a real digit was seen; underscores are consumed but do not count, so `0x_`
  // fails while `0x_1` passes.
  auto eat_digits = [&](bool hex) {
    bool any = false;
    while (true) {
      unsigned char c = byte();
      if (c == '_') {
        bump();
      } else if (hex ? is_hex_digit(c) : is_ascii_digit(c)) {
        any = true;
        bump();
      } else {
        return any;
      }
    }
  };
  auto eat_exponent = [&]() {
    if (byte() == '+' || byte() == '-') bump();
    return eat_digits(false);
  };
  auto exponent_error = [&]() {
    return error(token.line, token.column,
                 "expected at least one digit in exponent");
  };
  unsigned char first = byte();
  bump();
  if (first == '0') {
    unsigned char c = byte();
    if (c == 'b' || c == 'o' || c == 'x') {
      bump();
      // Binary and octal take all decimal digits, so `0b12` stays one literal instead of splitting
      // in two.
      if (!eat_digits(c == 'x')) {
        return error(token.line, token.column,
                     "no valid digits found for number");
      }
    } else if (is_ascii_digit(c) || c == '_') {
      // A zero followed by `.`, `e` or `E` matches none of these branches and falls through to the
      // fraction and exponent code, as in `0.5`.
      eat_digits(false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      eat_suffix();
      return finish(token, RawKind::Literal);
    }
  } else {
    eat_digits(false);
  }
  unsigned char c = byte();
  // The dot belongs to the number in `1.` and `1.5`, but not in the range `1..2` or the method
  // call `1.max(2)`, where it must remain as punctuation.
  if (c == '.' && byte(1) != '.' && !ident_start_at(1)) {
    bump();
    if (is_ascii_digit(byte())) {
      eat_digits(false);
      if (byte() == 'e' || byte() == 'E') {
        bump();
        if (!eat_exponent()) return exponent_error();
      }
    }
  } else if (c == 'e' || c == 'E') {
    bump();
    // `2e-7` passes; `2e` or `2e+` is an error, not a number with the suffix `e`.
    if (!eat_exponent()) return exponent_error();
  }
  eat_suffix();
  return finish(token, RawKind::Literal);
}

// Decides from the two characters after the quote: `'a'` has a quote second and is a literal,
// `'ab` is a lifetime, and `'\n'` is a literal because a backslash cannot start a name.
RawToken RawLexer::quote_or_lifetime() {
  RawToken token = start_token();
  size_t length = 0;
  char32_t first = code_point(1, &length);
  char32_t second = code_point_after(1);
  bool can_be_lifetime =
      second != '\'' && (is_ident_start(first) || is_ascii_digit(first));
  if (!can_be_lifetime) {
    // A character literal such as 'x', '\n' or '\u{1F600}'.
    bump();
    // `''` is refused as empty, but `'''` passes this test because its second character is a quote
    // too, and it is read as one literal.
    if (at_end() || byte() == '\n' || (byte() == '\'' && second != '\'')) {
      return error(token.line, token.column,
                   byte() == '\'' ? "empty character literal"
                                  : "unterminated character literal");
    }
    if (byte() == '\\') {
      bump();
      bump_code_point();
    } else {
      bump_code_point();
    }
    while (!at_end() && byte() != '\'' && byte() != '\n') bump_code_point();
    if (byte() != '\'') {
      return error(token.line, token.column, "unterminated character literal");
    }
    bump();
    eat_suffix();
    return finish(token, RawKind::Literal);
  }
  bump();  // the quote
  // The text of `'r#name` is `name`, without the quote and `r#`; the kind alone records that it
  // was raw.
  if (byte() == 'r' && byte(1) == '#' && ident_start_at(2)) {
    bump(2);
    size_t name_start = pos_;
    bump_code_point();
    eat_ident_continue();
    token.text = text_.substr(name_start, pos_ - name_start);
    return finish(token, RawKind::RawLifetime);
  }
  size_t name_start = pos_;
  bool starts_with_digit = is_ascii_digit(first);
  bump_code_point();
  eat_ident_continue();
  if (byte() == '\'') {
    // 'ab' and the like: a character literal, if an invalid one.
    bump();
    eat_suffix();
    return finish(token, RawKind::Literal);
  }
  // Tested only after the closing quote has been ruled out, so `'12'` is a literal and `'1a` is an
  // error.
  if (starts_with_digit) {
    return error(token.line, token.column,
                 "lifetimes cannot start with a number");
  }
  token.text = text_.substr(name_start, pos_ - name_start);
  return finish(token, RawKind::Lifetime);
}

}  // namespace kalmo::detail
