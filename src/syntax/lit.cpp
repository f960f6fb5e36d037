/*
 * Turns a literal token into a Lit by reading its source text. classify_literal handles the
 * identifiers `true` and `false` itself and sends literal tokens to classify_text, which picks the
 * quoted, raw or numeric reader from the first characters. Quoted contents are decoded by
 * unescape_quoted, raw ones are only checked, and integer digits go through digits_to_base10. Each
 * reader gives nullopt for malformed text, which classify_literal turns into an Unclassified Lit
 * that keeps the token, so a bad literal is not an error here.
 */
#include "syntax/lit.h"

#include "tokens/inline_once.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/token_arena.h"
#include "tokens/unicode_xid.h"
#include "tokens/utf8.h"

namespace kalmo::syntax {

// ---------------------------------------------------------------------------
// Decoding helpers

namespace lit_grammar {

bool is_digit_of(char ch, int radix) {
  if (ch >= '0' && ch <= '9') return ch - '0' < radix;
  if (radix != 16) return false;
  return (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// The caller must have checked that `ch` is a hex digit: anything else falls through to the last
// line and gives a meaningless number.
int digit_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return ch - 'A' + 10;
}

int hex_value(char ch) { return is_digit_of(ch, 16) ? digit_value(ch) : -1; }

// Length of the UTF-8 sequence starting with `lead`, 1 for a stray byte.
KALMO_INLINE_ONCE size_t utf8_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

KALMO_INLINE_ONCE size_t count_code_points(Str s) {
  size_t n = 0;
  // The step is at least 1, so the loop ends on any bytes. `é` is 0xC3 0xA9: the lead byte gives
  // length 2, and it counts once.
  for (size_t i = 0; i < s.size(); i += utf8_length(s[i])) ++n;
  return n;
}

// A literal suffix: empty, or an identifier (`_` alone is not one).
bool is_valid_suffix(Str s) {
  return s.empty() || (s != "_" && is_ident_text(s));
}

KALMO_INLINE_ONCE bool is_byte_kind(Lit::Kind kind) {
  return kind == Lit::Kind::Byte || kind == Lit::Kind::ByteStr;
}

KALMO_INLINE_ONCE bool is_string_kind(Lit::Kind kind) {
  return kind == Lit::Kind::Str || kind == Lit::Kind::ByteStr ||
         kind == Lit::Kind::CStr;
}

// Splits `text` after the closing `quote` of a quoted literal (whose
// opening quote is at `open`); nullopt when there is no closing quote.
// Escapes are skipped so that `\"` does not close the literal.
KALMO_INLINE_ONCE Optional<size_t> find_closing_quote(Str text, size_t open,
                                                      char quote) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    // Skips the escaped character as well. In `'\'` the second quote is skipped and no closing one
    // is left, so the result is nullopt.
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i;
    }
  }
  return nullopt;
}

Lit unclassified(const TokenTree& tree) {
  Lit lit;
  lit.kind = Lit::Kind::Unclassified;
  lit.token = tree;
  lit.value = tree.text();
  return lit;
}

// `"…"`, `b"…"`, `c"…"`, `'…'`, `b'…'` after the prefix of `prefix_len`
// characters.
Optional<Lit> classify_quoted(const TokenTree& tree, size_t prefix_len,
                              Lit::Kind kind) {
  Str text = tree.text();
  char quote =
      (kind == Lit::Kind::Char || kind == Lit::Kind::Byte) ? '\'' : '"';
  auto close = find_closing_quote(text, prefix_len, quote);
  if (!close) return nullopt;
  // For `b"ab"x` the prefix length is 1 and the closing quote is at 4: the contents are the 2
  // characters from 2, `ab`, and the suffix starts at 5, `x`.
  Str contents = text.substr(prefix_len + 1, *close - prefix_len - 1);
  Str suffix = text.substr(*close + 1);
  if (!is_valid_suffix(suffix)) return nullopt;
  auto value = unescape_quoted(contents, kind);
  if (!value) return nullopt;
  if (kind == Lit::Kind::Char && count_code_points(*value) != 1) return nullopt;
  if (kind == Lit::Kind::Byte && value->size() != 1) return nullopt;
  Lit lit;
  lit.kind = kind;
  lit.token = tree;
  lit.value = *value;
  lit.suffix = suffix;
  return lit;
}

// `r#"…"#`, `br"…"`, `cr##"…"##` after the prefix (`r`, `br`, `cr`).
Optional<Lit> classify_raw(const TokenTree& tree, size_t prefix_len,
                           Lit::Kind kind) {
  Str text = tree.text();
  size_t i = prefix_len;
  size_t hashes = 0;
  while (i < text.size() && text[i] == '#') ++hashes, ++i;
  // Rust allows at most 255 hashes. After them a quote must follow, so `r#a` is refused here.
  if (hashes > 255 || i >= text.size() || text[i] != '"') return nullopt;
  size_t content_start = i + 1;
  // The first quote followed by as many hashes as opened the literal.
  size_t end = content_start;
  // In `r##"a"#b"##` the quote at 5 has one hash after it, too few, so the search goes on from 6.
  // The quote at 8 has two, which makes the contents `a"#b`.
  for (;; ++end) {
    end = text.find('"', end);
    if (end == Str::npos) return nullopt;
    size_t n = 0;
    while (n < hashes && end + 1 + n < text.size() && text[end + 1 + n] == '#')
      ++n;
    if (n == hashes) break;
  }
  Str contents = text.substr(content_start, end - content_start);
  Str suffix = text.substr(end + 1 + hashes);
  if (!is_valid_suffix(suffix)) return nullopt;
  // Raw contents never pass through unescape_quoted, so its rules for unescaped characters that
  // still apply are checked here.
  for (char ch : contents) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (ch == '\r') return nullopt;
    if (kind == Lit::Kind::ByteStr && b >= 0x80) return nullopt;
    if (kind == Lit::Kind::CStr && b == 0) return nullopt;
  }
  Lit lit;
  lit.kind = kind;
  lit.token = tree;
  lit.value = contents;
  lit.suffix = suffix;
  lit.raw = true;
  return lit;
}

bool is_float_suffix(Str s) {
  return s == "f16" || s == "f32" || s == "f64" || s == "f128";
}

// Integers and floats, after any leading `-`.
Optional<Lit> classify_number(const TokenTree& tree, Str text, bool negative) {
  Lit lit;
  lit.token = tree;
  lit.negative = negative;
  int radix = 10;
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' &&
      (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    radix = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    i = 2;
  }
  Text digits;
  // A non-decimal literal may hold digits of a larger radix that the lexer
  // took as part of the token (`0b102`, `0o19`): those make it malformed.
  while (i < text.size() &&
         (is_digit_of(text[i], radix == 16 ? 16 : 10) || text[i] == '_')) {
    if (text[i] != '_') {
      if (!is_digit_of(text[i], radix)) return nullopt;
      digits += text[i];
    }
    ++i;
  }
  // `0x` and `0x_` end here: a prefix or separators without a digit are no number.
  if (digits.empty()) return nullopt;

  // `0xFFu8` gives the digits `FF`, the suffix `u8` and the value 255. In hex, `e` and `f` are
  // digits, so `0x1f32` is the integer 7986 without a suffix.
  if (radix != 10) {
    Str suffix = text.substr(i);
    if (!is_valid_suffix(suffix) || is_float_suffix(suffix)) return nullopt;
    // `0b1e3`: an exponent on a binary or octal literal, not a suffix.
    if (radix != 16 && !suffix.empty() &&
        (suffix[0] == 'e' || suffix[0] == 'E')) {
      return nullopt;
    }
    lit.kind = Lit::Kind::Int;
    lit.value = digits_to_base10(digits, radix);
    lit.suffix = suffix;
    return lit;
  }

  bool is_float = false;
  // Built up beside the scan so that separators drop out: `1_0.5e-3f64` ends as `10.5e-3` with the
  // suffix `f64`.
  Text float_text(digits.view());
  if (i < text.size() && text[i] == '.') {
    // `1.` alone, or `1.5`: a fraction must start with a digit.
    is_float = true;
    float_text += '.';
    ++i;
    if (i < text.size()) {
      if (!(text[i] >= '0' && text[i] <= '9')) return nullopt;
      while (i < text.size() &&
             ((text[i] >= '0' && text[i] <= '9') || text[i] == '_')) {
        if (text[i] != '_') float_text += text[i];
        ++i;
      }
    }
  }
  // After decimal digits an `e` always begins an exponent, never a suffix, so `1em` is malformed.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    is_float = true;
    float_text += text[i++];
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      float_text += text[i++];
    bool exp_digit = false;
    while (i < text.size() &&
           ((text[i] >= '0' && text[i] <= '9') || text[i] == '_')) {
      if (text[i] != '_') {
        float_text += text[i];
        exp_digit = true;
      }
      ++i;
    }
    // Refuses `1e`, `1e+` and `1e_`, whose exponents have no digit.
    if (!exp_digit) return nullopt;
  }
  Str suffix = text.substr(i);
  if (!is_valid_suffix(suffix)) return nullopt;
  if (is_float && float_text.back() == '.' && !suffix.empty()) return nullopt;
  if (!is_float && is_float_suffix(suffix)) is_float = true;  // `1f32`
  lit.suffix = suffix;
  if (is_float) {
    lit.kind = Lit::Kind::Float;
    lit.value = float_text;
  } else {
    lit.kind = Lit::Kind::Int;
    // The conversion also drops leading zeros, `007` becoming `7`, which int_value_u64 relies on.
    // A float keeps its zeros.
    lit.value = digits_to_base10(digits, 10);
  }
  return lit;
}

Optional<Lit> classify_text(const TokenTree& tree) {
  Str t = tree.text();
  if (t.empty()) return nullopt;
  auto starts = [&](Str p) { return t.substr(0, p.size()) == p; };
  if (starts("\"")) return classify_quoted(tree, 0, Lit::Kind::Str);
  if (starts("'")) return classify_quoted(tree, 0, Lit::Kind::Char);
  if (starts("b\"")) return classify_quoted(tree, 1, Lit::Kind::ByteStr);
  if (starts("b'")) return classify_quoted(tree, 1, Lit::Kind::Byte);
  if (starts("c\"")) return classify_quoted(tree, 1, Lit::Kind::CStr);
  if (starts("r\"") || starts("r#")) {
    return classify_raw(tree, 1, Lit::Kind::Str);
  }
  if (starts("br\"") || starts("br#")) {
    return classify_raw(tree, 2, Lit::Kind::ByteStr);
  }
  if (starts("cr\"") || starts("cr#")) {
    return classify_raw(tree, 2, Lit::Kind::CStr);
  }
  // A sign is accepted only before a digit; `-"a"` matches no form and gives nullopt.
  bool negative = t[0] == '-';
  Str number = negative ? t.substr(1) : t;
  if (!number.empty() && number[0] >= '0' && number[0] <= '9') {
    return classify_number(tree, number, negative);
  }
  return nullopt;
}

}  // namespace lit_grammar

// Decodes in one pass from left to right and gives up at the first character or escape that `kind`
// does not allow. The result is built in a new Text even when there are no escapes.
Optional<Str> unescape_quoted(Str s, Lit::Kind kind) {
  Text out;
  const bool bytes = lit_grammar::is_byte_kind(kind);
  const bool string = lit_grammar::is_string_kind(kind);
  const bool cstr = kind == Lit::Kind::CStr;
  for (size_t i = 0; i < s.size();) {
    char ch = s[i];
    unsigned char b = static_cast<unsigned char>(ch);
    if (ch != '\\') {
      if (ch == '\r') return nullopt;
      // A character or byte must escape a newline, a tab and its own quote, while strings may hold
      // the first two as they are. `'"'` needs no escape.
      if (!string && (ch == '\n' || ch == '\t' || ch == '\'')) return nullopt;
      if (string && ch == '"') return nullopt;
      if (bytes && b >= 0x80) return nullopt;
      if (cstr && b == 0) return nullopt;
      out += ch;
      ++i;
      continue;
    }
    // A backslash at the very end has nothing to escape.
    if (i + 1 >= s.size()) return nullopt;
    char e = s[i + 1];
    i += 2;
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      case '\'':
        out += '\'';
        break;
      case '"':
        out += '"';
        break;
      case '0':
        if (cstr) return nullopt;
        out += '\0';
        break;
      case 'x': {
        // `i` is already past the `x`; both digits must lie within the contents.
        if (i + 2 > s.size()) return nullopt;
        int hi = lit_grammar::hex_value(s[i]),
            lo = lit_grammar::hex_value(s[i + 1]);
        if (hi < 0 || lo < 0) return nullopt;
        int v = hi * 16 + lo;
        i += 2;
        // In a Str or Char a value above 0x7F would add a lone byte and break the UTF-8, so `\xFF`
        // is for the byte and C string kinds.
        if (!bytes && !cstr && v > 0x7F) return nullopt;
        if (cstr && v == 0) return nullopt;
        out += static_cast<char>(v);
        break;
      }
      case 'u': {
        if (bytes || i >= s.size() || s[i] != '{') return nullopt;
        ++i;
        uint32_t cp = 0;
        int ndigits = 0;
        while (i < s.size() && s[i] != '}') {
          if (s[i] == '_') {
            if (ndigits == 0) return nullopt;
          } else {
            int v = lit_grammar::hex_value(s[i]);
            if (v < 0 || ++ndigits > 6) return nullopt;
            cp = cp * 16 + static_cast<uint32_t>(v);
          }
          ++i;
        }
        if (i >= s.size() || ndigits == 0) return nullopt;
        ++i;  // `}`
        // Surrogates and values past 0x10FFFF are not Unicode scalar values and have no valid
        // UTF-8 form.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return nullopt;
        if (cstr && cp == 0) return nullopt;
        append_utf8(out, cp);
        break;
      }
      case '\n':
        // A backslash before a line break joins the lines: the break and all the blanks and breaks
        // after it add nothing to the value.
        if (!string) return nullopt;
        while (i < s.size() &&
               (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
          ++i;
        break;
      default:
        return nullopt;
    }
  }
  return out.view();
}

Str digits_to_base10(Str digits, int radix) {
  // Little-endian base-10 digits, multiplied by the radix and added to for
  // each input digit: no width limit. A digit of radix 16 or less adds at
  // most two decimal digits, and the arena holds them.
  uint8_t* acc =
      static_cast<uint8_t*>(current_arena().allocate(2 * digits.size() + 1));
  size_t size = 0;
  // For `FF` in radix 16 the first digit leaves 5, 1. The second turns 5 into 5*16+15 = 95,
  // keeping 5 and carrying 9, then 1 into 1*16+9 = 25, keeping 5 and carrying 2, which is
  // appended: 5, 5, 2, read backwards as 255.
  for (char ch : digits) {
    int carry = lit_grammar::digit_value(ch);
    for (size_t i = 0; i < size; ++i) {
      int v = acc[i] * radix + carry;
      acc[i] = static_cast<uint8_t>(v % 10);
      carry = v / 10;
    }
    while (carry > 0) {
      acc[size++] = static_cast<uint8_t>(carry % 10);
      carry /= 10;
    }
  }
  // Leading zeros append nothing, so `size` is still 0 when the input was empty or all zeros.
  if (size == 0) return "0";
  Text out;
  for (size_t i = size; i-- > 0;) out += static_cast<char>('0' + acc[i]);
  return out.view();
}

Optional<uint64_t> Lit::int_value_u64() const {
  if (kind != Kind::Int || negative) return nullopt;
  static constexpr Str kMax = "18446744073709551615";
  // Without leading zeros, a longer number is larger, and numbers of equal length compare
  // correctly as text. 18446744073709551616 has the same 20 digits as the limit and is refused, so
  // the sum below cannot overflow.
  if (value.size() > kMax.size() ||
      (value.size() == kMax.size() && value > kMax)) {
    return nullopt;
  }
  uint64_t v = 0;
  for (char ch : value) v = v * 10 + static_cast<uint64_t>(ch - '0');
  return v;
}

// ---------------------------------------------------------------------------
// Classification and parsing

Lit classify_literal(const TokenTree& tree) {
  // These are identifiers, not literal tokens, so they must be tested before the is_literal check
  // turns them away.
  if (tree.is_keyword("true") || tree.is_keyword("false")) {
    Lit lit;
    lit.kind = Lit::Kind::Bool;
    lit.token = tree;
    lit.value = tree.text();
    return lit;
  }
  if (!tree.is_literal()) return lit_grammar::unclassified(tree);
  if (auto lit = lit_grammar::classify_text(tree)) return std::move(*lit);
  return lit_grammar::unclassified(tree);
}

}  // namespace kalmo::syntax
