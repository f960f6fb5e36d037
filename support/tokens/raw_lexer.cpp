/*
 * Splits Rust source text into a flat run of tokens, one per call of `next`, with brackets coming
 * out as separate open and close tokens. A call skips whitespace and plain comments, then picks a
 * scanner by the first character. The scanners share one cursor of byte offset, line and column:
 * each notes where its token starts, moves the cursor over it and ends in `finish` or `error`. A
 * quoted literal takes two passes, one to find where it ends and one to check its contents. The
 * first error is final, since `failed_` makes later calls return a default token.
 */
#include "support/tokens/raw_lexer.h"

#include "tokens/text.h"
#include "tokens/unicode_xid.h"
#include "tokens/utf8.h"

namespace kalmo::detail {

namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The offset of the first byte that does not belong to well-formed UTF-8
// (no overlong forms, surrogates or code points above U+10FFFF), or the
// size of `text`.
size_t first_invalid_utf8(Str text) {
  size_t i = 0;
  while (i < text.size()) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = b(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The lead byte gives the length of the sequence. Stray continuation bytes (0x80 to 0xBF) and
    // 0xC0 and 0xC1, which could only start overlong forms, get 0 and are refused.
    size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (n == 0 || lead > 0xF4 || i + n > text.size()) return i;
    // The mask drops the length bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For
    // C3 A9 that leaves 3, and 3 << 6 | 0x29 gives 0xE9.
    char32_t cp = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Two-byte forms need no check for overlong ones here, since a lead of at least 0xC2 already
    // gives 0x80 or more.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return i;
    }
    i += n;
  }
  return text.size();
}

}  // namespace

// The whole text is validated once, up front, but a bad byte is only reported by the first call of
// `next`, as a constructor has no token to return.
RawLexer::RawLexer(Str text, bool at_file_start)
    : text_(text), invalid_utf8_at_(first_invalid_utf8(text)) {
  // Text from the middle of a file, such as the rest that `skip_shebang` looks at, must not have a
  // byte order mark or shebang taken off it. This return also ends the recursion between the two.
  if (!at_file_start) return;
  // A byte order mark is not part of the source.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  skip_shebang();
}

// Builds the error for a character that starts no token. The cursor stays on that character, so
// the error carries its position.
RawToken RawLexer::unexpected_character() {
  size_t length = 0;
  char32_t c = code_point(0, &length);
  // The length tells a malformed byte from a real U+FFFD in the source, which is three bytes long.
  if (c == 0xFFFD && length == 1) {
    message_ = "invalid UTF-8 in source text";
  } else if (c == '`') {
    message_ = "unexpected character `` ` ``";
  } else {
    Text message;
    message += "unexpected character `";
    message += text_.substr(pos_, length);
    message += '`';
    if (c >= 0x80) {
      // At least four hexadecimal digits, as in U+00E9.
      static const char kHex[] = "0123456789ABCDEF";
      char code[8];
      size_t n = 0;
      // Digits are stored lowest first and written out backwards below: 0xE9 is stored as 9, E, 0,
      // 0 and printed as 00E9. The largest code point has six digits, so the buffer of eight is
      // enough.
      for (char32_t v = c; v != 0 || n < 4; v >>= 4) code[n++] = kHex[v & 15];
      message += " (U+";
      while (n > 0) message += code[--n];
      message += ')';
    }
    message_ = message.view();
  }
  return error(line_, column_, message_);
}

// Decodes the character `ahead` bytes past the cursor without moving it. A length of 0 means the
// end of the text, which tells it from a NUL character of length 1. A malformed sequence gives
// U+FFFD with length 1, so that a caller can step over a single byte.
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
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (n == 0 || lead > 0xF4 || at + n > text_.size()) {
    *length = 1;
    return 0xFFFD;
  }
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

// The character after the one at `ahead`, or 0 if either lies past the end. Literals and lifetimes
// are told apart by it, as in `'a'` against `'a`.
char32_t RawLexer::code_point_after(size_t ahead) const {
  size_t length = 0;
  code_point(ahead, &length);
  if (length == 0) return 0;
  return code_point(ahead + length, &length);
}

// Columns count characters, so a UTF-8 continuation byte moves the offset but not the column: over
// the two bytes of U+00E9 the column grows by one. At the end of the text this does nothing, which
// lets scanners step past a backslash without testing for the end first.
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
  // Continuation bytes do not count in `bump`, so a stray one needs its column added by hand.
  code_point(0, &length);
  // An invalid byte counts as one character of its own.
  if (length == 1 && byte() >= 0x80) {
    ++pos_;
    ++column_;
    return;
  }
  bump(length);
}

// For ASCII the bounds test is explicit; for other bytes the decoder does its own.
bool RawLexer::ident_start_at(size_t ahead) const {
  unsigned char c = byte(ahead);
  if (c < 0x80) return is_ascii_ident_start(c) && pos_ + ahead < text_.size();
  size_t length = 0;
  return is_ident_start(code_point(ahead, &length));
}

void RawLexer::eat_ident_continue() {
  while (!at_end()) {
    unsigned char c = byte();
    if (c < 0x80) {
      if (!is_ascii_ident_continue(c)) return;
      // Moving the cursor directly skips the line break test of `bump`, which is fine because no
      // identifier character is a line break.
      ++pos_;
      ++column_;
      continue;
    }
    size_t length = 0;
    if (!is_ident_continue(code_point(0, &length))) return;
    bump(length);
  }
}

void RawLexer::skip_shebang() {
  // Called with the cursor past any byte order mark, so the mark does not hide a shebang.
  if (byte() != '#' || byte(1) != '!') return;
  // `#![` (after any whitespace and comments) opens an inner attribute.
  RawLexer rest(text_.substr(pos_ + 2), /*at_file_start=*/false);
  // A comment that never ends also makes the line a shebang here: the error is dropped along with
  // the temporary lexer, and this lexer then skips to the line break. The break itself is left for
  // `skip_trivia`, so line numbers stay right.
  RawToken ignored;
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

RawToken RawLexer::finish(RawToken token, RawKind kind) {
  // The start offset is recovered by pointer difference, so `token.text` must still point into
  // `text_` when it gets here.
  size_t start = static_cast<size_t>(token.text.data() - text_.data());
  // These kinds carry text without their marks, such as `name` for `r#name`, and their scanners
  // have set it already. For other kinds the text runs from the start of the token to the cursor,
  // prefix and suffix included.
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

// Sets `failed_`, after which `next` reads no more of the text. Scanners mostly pass the start of
// the token as the position, rather than the cursor, so that an unterminated literal is reported
// where it opens.
RawToken RawLexer::error(uint32_t line, uint32_t column, Str message) {
  failed_ = true;
  RawToken token;
  token.kind = RawKind::Error;
  token.text = message;
  token.line = token.end_line = line;
  token.column = token.end_column = column;
  return token;
}

// Moves to the next token or the end of the text and returns true, or returns false with
// `error_out` set if a plain block comment never ends. It stops at doc comments as well, because
// they become tokens.
bool RawLexer::skip_trivia(RawToken* error_out) {
  while (!at_end()) {
    unsigned char c = byte();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      bump();
      continue;
    }
    // Vertical tab, form feed and non-ASCII characters go through the decoder, since Rust has
    // whitespace beyond the four characters tested above.
    if (c >= 0x80 || c == '\v' || c == '\f') {
      size_t length = 0;
      if (!is_rust_whitespace(code_point(0, &length))) return true;
      bump(length);
      continue;
    }
    if (c != '/') return true;
    if (byte(1) == '/') {
      if (is_line_doc_comment(byte(2), byte(3))) return true;
      while (!at_end() && byte() != '\n') bump();
      continue;
    }
    if (byte(1) == '*') {
      if (is_block_doc_comment(byte(2), byte(3))) return true;
      bool is_doc = false;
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

// Scans a block comment of either sort from its `/`. `skip_trivia` calls it for plain ones and
// looks only at whether it failed, so the doc kind that `finish` gives them there has no effect.
RawToken RawLexer::block_comment(bool* is_doc) {
  RawToken token = start_token();
  char style = byte(2);
  *is_doc = is_block_doc_comment(style, byte(3));
  bump(2);
  // Steps over the third character, the `*` or `!` that marks a doc comment, so that it is not
  // part of the content.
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
  // Plain comments may hold a CR, as their text is dropped.
  if (*is_doc && token.text.find('\r') != Str::npos) {
    return error(token.line, token.column,
                 "bare CR not allowed in doc-comment");
  }
  return finish(token, style == '!' ? RawKind::InnerDoc : RawKind::OuterDoc);
}

// Scans a `///` or `//!` comment. The line break is not consumed and not part of the text, so the
// token ends on its own line.
RawToken RawLexer::line_comment_doc() {
  RawToken token = start_token();
  RawKind kind = byte(2) == '!' ? RawKind::InnerDoc : RawKind::OuterDoc;
  bump(3);
  size_t content_start = pos_;
  while (!at_end() && byte() != '\n') bump();
  Str content = text_.substr(content_start, pos_ - content_start);
  // A source file's CR LF line breaks are LF by now (see `lex`).
  if (content.find('\r') != Str::npos) {
    return error(token.line, token.column,
                 "bare CR not allowed in doc-comment");
  }
  token.text = content;
  return finish(token, kind);
}

// Whether the character at the cursor continues an operator. It must be asked after the
// punctuation character has been consumed: in `&&` the first is joint, while in `&//x` the `&` is
// not.
bool RawLexer::punct_follows() const {
  unsigned char c = byte();
  if (!is_punct_char(c) || at_end()) return false;
  // `//` and `/*` start comments, which separate tokens like whitespace.
  return !(c == '/' && (byte(1) == '/' || byte(1) == '*'));
}

RawToken RawLexer::next() {
  if (failed_) return RawToken{};
  if (invalid_utf8_at_ < text_.size()) {
    // rustc refuses such a text as a whole, before any token.
    uint32_t line = 1, column = 1;
    for (size_t i = 0; i < invalid_utf8_at_; ++i) {
      unsigned char b = static_cast<unsigned char>(text_[i]);
      if (b == '\n') {
        ++line;
        column = 1;
      } else if ((b & 0xC0) != 0x80) {
        ++column;
      }
    }
    return error(line, column, "invalid UTF-8 in source text");
  }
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
  if (c == '/' && byte(1) == '/') return line_comment_doc();
  if (c == '/' && byte(1) == '*') {
    bool is_doc = false;
    return block_comment(&is_doc);
  }
  // The order of these tests matters: prefixed literals such as `b"x"` start like identifiers and
  // are sorted out there, and punctuation comes last, once quotes and guarded `#` forms have been
  // dealt with.
  if (is_ascii_digit(c)) return number();
  if (c == '\'') return quote_or_lifetime();
  if (c == '"') return quoted(start_token(), Quoted::Str);
  if (ident_start_at(0)) return ident_or_prefixed_literal();
  // Edition 2024 reserves `#"…"#` for guarded strings, and `##` with it.
  if (c == '#' && (byte(1) == '"' || byte(1) == '#')) {
    return error(line_, column_,
                 byte(1) == '"' ? "invalid string literal"
                                : "reserved multi-hash token is forbidden");
  }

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
    // Reads the cursor after the `bump` above, so it looks at the following character.
    punct.joint = punct_follows();
    return punct;
  }
  return unexpected_character();
}

namespace {

// Only for characters that pass `is_hex_digit`; anything else gives a meaningless number.
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}

// A character as rustc's messages show it between backticks.
Str shown(char32_t c, Str text) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    case '\r':
      return "\\r";
    case '\0':
      return "\\0";
    default:
      return text;
  }
}

constexpr const char* kNulInCString =
    "null characters in C string literals are not supported";

}  // namespace

// Checks what stands between the quotes, given without them, and returns false with `message` set
// at the first thing refused. `message` is left alone on success. No literal value is built; only
// the number of characters or bytes is counted, to hold character and byte literals to exactly
// one.
bool check_literal_contents(Str s, Quoted kind, bool raw, Str& message) {
  const bool single = kind == Quoted::Char || kind == Quoted::Byte;
  const bool bytes = kind == Quoted::Byte || kind == Quoted::ByteStr;
  const bool c_string = kind == Quoted::CStr;
  auto fail = [&](Str text) {
    message = text;
    return false;
  };
  auto must_be_escaped = [&](char32_t c, Str text) {
    return fail(concat({kind == Quoted::Byte ? "byte" : "character",
                        " constant must be escaped: `", shown(c, text), "`"}));
  };
  size_t units = 0;  // characters or bytes the contents stand for
  size_t i = 0;
  while (i < s.size()) {
    size_t length = 0;
    char32_t c = decode_utf8(s, i, &length);
    Str text = s.substr(i, length);
    i += length;
    if (raw) {
      // A carriage return is refused in every form, even where rustc
      // would take one: the compiler turns a CR LF pair of a literal made
      // by a macro into LF, so the literal would not come back as written.
      if (c == '\r') return fail("bare CR not allowed in raw string");
      if (bytes && c >= 0x80) {
        return fail("non-ASCII character in raw byte string literal");
      }
      if (c_string && c == 0) return fail(kNulInCString);
      // Raw contents have no escapes, so a backslash is an ordinary character here. `units` stays
      // 0, which does no harm because raw forms are never of a single-character kind.
      continue;
    }
    if (c != '\\') {
      if (c == '\r') {
        if (single) return must_be_escaped(c, text);
        return fail("bare CR not allowed in string, use \\r instead");
      }
      // A bare quote gets here from `'''`, where `single_quoted` takes the middle one as the
      // contents.
      if (single && (c == '\n' || c == '\t' || c == '\'')) {
        return must_be_escaped(c, text);
      }
      if (bytes && c >= 0x80) {
        return fail(kind == Quoted::Byte
                        ? "non-ASCII character in byte literal"
                        : "non-ASCII character in byte string literal");
      }
      if (c_string && c == 0) return fail(kNulInCString);
      ++units;
      continue;
    }
    // Keeps the decoder from being asked for a character past the end.
    if (i >= s.size()) return fail("unknown character escape: `\\`");
    char32_t e = decode_utf8(s, i, &length);
    Str e_text = s.substr(i, length);
    i += length;
    switch (e) {
      case 'n':
      case 'r':
      case 't':
      case '\\':
      case '\'':
      case '"':
        ++units;
        // Inside the switch, `continue` goes on with the outer loop at the character after the
        // escape.
        continue;
      case '0':
        if (c_string) return fail(kNulInCString);
        ++units;
        continue;
      // Exactly two digits are read: `\x7F` gives 7 * 16 + 15 = 127, the largest allowed in
      // strings and character literals. Byte and C strings stand for bytes and go up to `\xFF`,
      // 255.
      case 'x': {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
          if (i >= s.size()) {
            return fail("numeric character escape is too short");
          }
          char32_t d = decode_utf8(s, i, &length);
          if (!is_hex_digit(d)) {
            return fail(
                concat({"invalid character in numeric character escape: `",
                        shown(d, s.substr(i, length)), "`"}));
          }
          value = value * 16 + hex_value(d);
          i += length;
        }
        if (!bytes && !c_string && value > 0x7F) {
          return fail("out of range hex escape");
        }
        if (c_string && value == 0) return fail(kNulInCString);
        ++units;
        continue;
      }
      case 'u': {
        if (bytes) return fail("unicode escape in byte string");
        if (i >= s.size() || s[i] != '{') {
          return fail("incorrect unicode escape sequence");
        }
        ++i;
        if (i < s.size() && s[i] == '_') {
          return fail("invalid start of unicode escape: `_`");
        }
        uint32_t value = 0;
        size_t digits = 0;
        while (true) {
          if (i >= s.size()) return fail("unterminated unicode escape");
          char32_t d = decode_utf8(s, i, &length);
          Str d_text = s.substr(i, length);
          i += length;
          if (d == '}') break;
          if (d == '_') continue;
          if (!is_hex_digit(d)) {
            return fail(concat({"invalid character in unicode escape: `",
                                shown(d, d_text), "`"}));
          }
          // Tested before the digit is added, so the value stays within 24 bits and cannot
          // overflow.
          if (++digits > 6) return fail("overlong unicode escape");
          value = value * 16 + static_cast<uint32_t>(hex_value(d));
        }
        if (digits == 0) return fail("empty unicode escape");
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
          return fail("invalid unicode character escape");
        }
        if (c_string && value == 0) return fail(kNulInCString);
        ++units;
        continue;
      }
      case '\n':
        if (single) return fail("unknown character escape: `\\n`");
        // A line continuation: the line break and the spaces, tabs and
        // line breaks after it stand for nothing. A carriage return stops
        // it and is refused as above.
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) {
          ++i;
        }
        continue;
      default:
        return fail(
            concat({"unknown character escape: `", shown(e, e_text), "`"}));
    }
  }
  // `''` has no units and `'ab'` has two; `'\n'` has one, since an escape counts once.
  if (single && units == 0) return fail("empty character literal");
  if (single && units > 1) {
    return fail("character literal may only contain one codepoint");
  }
  return true;
}

// Tells identifiers from literals with an `r`, `b`, `c`, `br` or `cr` prefix by looking ahead
// before anything is consumed. The token starts at the prefix, so the literal's text includes it.
RawToken RawLexer::ident_or_prefixed_literal() {
  RawToken token = start_token();
  unsigned char c = byte();
  unsigned char c1 = byte(1);
  unsigned char c2 = byte(2);
  if (c == 'r') {
    // Must come before the raw string test, since both may begin with `r#`: a name follows in
    // `r#type`, a quote or another `#` in `r#"a"#`.
    if (c1 == '#' && ident_start_at(2)) {
      bump(2);
      size_t name_start = pos_;
      bump_code_point();
      eat_ident_continue();
      token.text = text_.substr(name_start, pos_ - name_start);
      if (!can_be_raw(token.text)) {
        message_ = concat({"`", token.text, "` cannot be a raw identifier"});
        return error(token.line, token.column, message_);
      }
      return finish(token, RawKind::RawIdent);
    }
    if (c1 == '"' || c1 == '#') {
      bump();
      return raw_string(token, Quoted::Str);
    }
  } else if (c == 'b' || c == 'c') {
    const Quoted string_kind = c == 'b' ? Quoted::ByteStr : Quoted::CStr;
    if (c == 'b' && c1 == '\'') {
      bump();
      return single_quoted(token, Quoted::Byte);
    }
    if (c1 == '"') {
      bump();
      return quoted(token, string_kind);
    }
    if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
      bump(2);
      return raw_string(token, string_kind);
    }
  }
  size_t name_start = pos_;
  bump_code_point();
  eat_ident_continue();
  // The known prefixes have returned by now, so `foo"a"` and `b#` end up here. A space between the
  // two makes them separate tokens.
  if (byte() == '#' || byte() == '"' || byte() == '\'') {
    return reserved_prefix(token, name_start);
  }
  return finish(token, RawKind::Ident);
}

RawToken RawLexer::reserved_prefix(RawToken token, size_t name_start) {
  // Since edition 2021 an identifier directly before `#`, `"` or `'` is a
  // prefix reserved for future literal forms.
  message_ = concat({"prefix `", text_.substr(name_start, pos_ - name_start),
                     "` is unknown"});
  return error(token.line, token.column, message_);
}

// Finishes a literal whose body has been consumed, taking an identifier directly after it as its
// suffix, so `1u8` is one token. Apart from a lone `_`, the name of the suffix is not checked.
RawToken RawLexer::literal_with_suffix(RawToken token) {
  if (ident_start_at(0)) {
    size_t suffix_start = pos_;
    bump_code_point();
    eat_ident_continue();
    if (text_.substr(suffix_start, pos_ - suffix_start) == "_") {
      return error(token.line, token.column,
                   "underscore literal suffix is not allowed");
    }
  }
  return finish(token, RawKind::Literal);
}

RawToken RawLexer::quoted(RawToken token, Quoted kind) {
  bump();  // the opening quote
  size_t contents_start = pos_;
  while (true) {
    if (at_end()) {
      return error(token.line, token.column,
                   kind == Quoted::Str ? "unterminated string literal"
                   : kind == Quoted::ByteStr
                       ? "unterminated byte string literal"
                       : "unterminated C string literal");
    }
    unsigned char c = byte();
    if (c == '"') break;
    // Only these two pairs matter for finding the end: in `"a\""` the escaped quote does not close
    // the string, and in `"a\\"` the second backslash must not escape the quote. Other escapes are
    // left to the check of the contents.
    if (c == '\\' && (byte(1) == '\\' || byte(1) == '"')) bump();
    bump();
  }
  Str contents = text_.substr(contents_start, pos_ - contents_start);
  bump();  // the closing quote
  if (!check_literal_contents(contents, kind, /*raw=*/false, message_)) {
    return error(token.line, token.column, message_);
  }
  return literal_with_suffix(token);
}

RawToken RawLexer::single_quoted(RawToken token, Quoted kind) {
  // At the opening quote. Where the literal ends is found as rustc finds
  // it, before its contents are checked.
  bump();
  size_t contents_start = pos_;
  size_t contents_end = pos_;
  bool terminated = false;
  // One character and a quote right after it, as in `'x'`. This has to come first so that `'/'` is
  // accepted, because the loop below gives up at a slash.
  if (!at_end() && byte() != '\\' && code_point_after(0) == '\'') {
    bump_code_point();
    contents_end = pos_;
    bump();
    terminated = true;
  } else {
    while (!at_end()) {
      unsigned char c = byte();
      if (c == '\'') {
        contents_end = pos_;
        bump();
        terminated = true;
        break;
      }
      // A comment or a line break: this quote was never closed.
      if (c == '/' || (c == '\n' && byte(1) != '\'')) break;
      // Steps over the backslash so that the next line takes the escaped character with it;
      // otherwise the quote in `'\''` would end the literal too early.
      if (c == '\\') bump();
      bump_code_point();
    }
  }
  if (!terminated) {
    return error(token.line, token.column,
                 kind == Quoted::Byte ? "unterminated byte literal"
                                      : "unterminated character literal");
  }
  Str contents = text_.substr(contents_start, contents_end - contents_start);
  if (!check_literal_contents(contents, kind, /*raw=*/false, message_)) {
    return error(token.line, token.column, message_);
  }
  return literal_with_suffix(token);
}

RawToken RawLexer::raw_string(RawToken token, Quoted kind) {
  // At the `#`s or the quote after the prefix.
  size_t hashes = 0;
  while (byte() == '#') {
    ++hashes;
    bump();
  }
  if (byte() != '"') {
    if (at_end()) {
      return error(token.line, token.column, "unterminated raw string literal");
    }
    // Decodes the character only to show it whole in the message. Unlike most errors, this one
    // points at the cursor, where the wrong character is.
    size_t length = 0;
    code_point(0, &length);
    message_ =
        concat({"found invalid character; only `#` is allowed in raw string "
                "delimitation: ",
                text_.substr(pos_, length)});
    return error(line_, column_, message_);
  }
  if (hashes > 255) {
    return error(token.line, token.column,
                 "too many `#` symbols: raw strings may be delimited by up to "
                 "255 `#` symbols");
  }
  bump();
  size_t contents_start = pos_;
  size_t contents_end = pos_;
  while (true) {
    if (at_end()) {
      return error(token.line, token.column, "unterminated raw string literal");
    }
    if (byte() == '"') {
      contents_end = pos_;
      bump();
      size_t closing = 0;
      // Stops at the number of opening hashes, so in `r#"a"##` the last `#` is left for the next
      // token. With fewer, as at the inner quote of `r##"a"#b"##`, the quote and its hashes are
      // contents and the search goes on.
      while (closing < hashes && byte() == '#') {
        ++closing;
        bump();
      }
      if (closing == hashes) break;
      continue;
    }
    bump();
  }
  Str contents = text_.substr(contents_start, contents_end - contents_start);
  if (!check_literal_contents(contents, kind, /*raw=*/true, message_)) {
    return error(token.line, token.column, message_);
  }
  return literal_with_suffix(token);
}

RawToken RawLexer::number() {
  RawToken token = start_token();
  // Digits and `_` separators; whether there was a digit.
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
  int radix = 10;
  // The first digit is consumed before the radix is known; for a prefixed number `digits_start` is
  // moved past the `0x`, `0b` or `0o` below.
  unsigned char first = byte();
  bump();
  size_t digits_start = pos_;
  if (first == '0') {
    unsigned char c = byte();
    if (c == 'b' || c == 'o' || c == 'x') {
      radix = c == 'b' ? 2 : c == 'o' ? 8 : 16;
      bump();
      digits_start = pos_;
      // Binary and octal literals take any decimal digit here, which is
      // then refused below, as rustc does.
      if (!eat_digits(radix == 16)) {
        // Underscores alone are not enough: `0x_` is refused.
        return error(token.line, token.column,
                     "no valid digits found for number");
      }
    } else if (is_ascii_digit(c) || c == '_') {
      eat_digits(false);
    } else if (c != '.' && c != 'e' && c != 'E') {
      // A zero with no more digits, fraction or exponent, such as `0` or `0u8`. The characters
      // excluded above go on to the float handling.
      return literal_with_suffix(token);
    }
  } else {
    eat_digits(false);
  }
  // Taken before any fraction or exponent, so the digit check for binary and octal sees only the
  // integer part.
  size_t digits_end = pos_;
  bool is_float = false;
  bool empty_exponent = false;
  unsigned char c = byte();
  // `1..2`, `1.foo()` and `1.e3` keep the integer apart.
  if (c == '.' && byte(1) != '.' && !ident_start_at(1)) {
    bump();
    is_float = true;
    // An exponent is looked for only after a fraction digit, so `1.` is a complete float and
    // `1.5e3` takes the exponent too.
    if (is_ascii_digit(byte())) {
      eat_digits(false);
      if (byte() == 'e' || byte() == 'E') {
        bump();
        empty_exponent = !eat_exponent();
      }
    }
  } else if (c == 'e' || c == 'E') {
    bump();
    is_float = true;
    empty_exponent = !eat_exponent();
  }
  if (empty_exponent) {
    return error(token.line, token.column,
                 "expected at least one digit in exponent");
  }
  if (is_float && radix != 10) {
    return error(token.line, token.column,
                 radix == 16  ? "hexadecimal float literal is not supported"
                 : radix == 8 ? "octal float literal is not supported"
                              : "binary float literal is not supported");
  }
  if (radix == 2 || radix == 8) {
    for (size_t k = digits_start; k < digits_end; ++k) {
      char d = text_[k];
      // In `0b12` the digit 2 gives 2 >= 2 and is refused; `0o17` passes, as 7 is below 8.
      if (d != '_' && d - '0' >= radix) {
        return error(token.line, token.column,
                     radix == 2 ? "invalid digit for a base 2 literal"
                                : "invalid digit for a base 8 literal");
      }
    }
  }
  return literal_with_suffix(token);
}

RawToken RawLexer::quote_or_lifetime() {
  RawToken token = start_token();
  size_t length = 0;
  char32_t first = code_point(1, &length);
  char32_t second = code_point_after(1);
  // `'a'` has a quote as its second character and is a literal, while `'a` and `'ab` go on as
  // lifetimes. A leading digit is let through as well, so that `'1` gets its own message below
  // rather than that of an unterminated literal.
  bool can_be_lifetime =
      second != '\'' && (ident_start_at(1) || is_ascii_digit(first));
  if (!can_be_lifetime) {
    // A character literal such as 'x', '\n' or '\u{1F600}'.
    return single_quoted(token, Quoted::Char);
  }
  bump();  // the quote
  if (byte() == 'r' && byte(1) == '#' && ident_start_at(2)) {
    bump(2);
    size_t name_start = pos_;
    bump_code_point();
    eat_ident_continue();
    token.text = text_.substr(name_start, pos_ - name_start);
    if (!can_be_raw(token.text)) {
      message_ = concat({"`", token.text, "` cannot be a raw lifetime"});
      return error(token.line, token.column, message_);
    }
    return finish(token, RawKind::RawLifetime);
  }
  size_t name_start = pos_;
  bool starts_with_digit = is_ascii_digit(first);
  bump_code_point();
  eat_ident_continue();
  // Comes before the test for a leading digit, so `'12'` is reported as a character literal that
  // is too long and not as a bad lifetime.
  if (byte() == '\'') {
    // 'ab' and the like: a character literal of more than one character,
    // which the check refuses.
    Str contents = text_.substr(name_start, pos_ - name_start);
    bump();
    if (!check_literal_contents(contents, Quoted::Char, false, message_)) {
      return error(token.line, token.column, message_);
    }
    return literal_with_suffix(token);
  }
  if (starts_with_digit) {
    return error(token.line, token.column,
                 "lifetimes cannot start with a number");
  }
  // A raw lifetime has returned above, so what is left here is an unknown prefix, as in `'a#b`.
  if (byte() == '#') {
    message_ = concat({"prefix `'", text_.substr(name_start, pos_ - name_start),
                       "` is unknown"});
    return error(token.line, token.column, message_);
  }
  // The name is kept without its quote, as `finish` leaves the text of a lifetime alone.
  token.text = text_.substr(name_start, pos_ - name_start);
  return finish(token, RawKind::Lifetime);
}

}  // namespace kalmo::detail
