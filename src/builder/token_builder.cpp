#include "builder/token_builder.h"

#include <cstddef>
#include <cstdint>

#include "tokens/inline_once.h"
#include "tokens/text.h"

namespace kalmo {

TokenBuilder& TokenBuilder::ident(Str text) {
  trees_.push_back(TokenTree::ident(text, span_));
  return *this;
}

TokenBuilder& TokenBuilder::raw_ident(Str text) {
  trees_.push_back(TokenTree::ident(text, span_, /*raw=*/true));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char ch, Spacing spacing) {
  trees_.push_back(TokenTree::punct(ch, spacing, span_));
  return *this;
}

TokenBuilder& TokenBuilder::op(Str chars) {
  for (size_t i = 0; i < chars.size(); ++i) {
    // Joint spacing ties a character to the next one: `..=` gives a joint `.`, a joint `.` and an
    // alone `=`. An empty `chars` writes nothing.
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone);
  }
  return *this;
}

TokenBuilder& TokenBuilder::literal(Str source_text) {
  trees_.push_back(TokenTree::literal(source_text, span_));
  return *this;
}

TokenBuilder& TokenBuilder::string(Str value) {
  return literal(quote_string_literal(value));
}

TokenBuilder& TokenBuilder::integer(uint64_t value, Str suffix) {
  Text text;
  // Without a suffix the text is just the digits, which leaves the integer's type to Rust's
  // inference.
  text.append_decimal(value);
  text += suffix;
  return literal(text);
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream inner) {
  trees_.push_back(TokenTree::group(delimiter, std::move(inner), span_));
  return *this;
}

TokenBuilder& TokenBuilder::append(const TokenTree& tree) {
  trees_.push_back(tree);
  return *this;
}

TokenBuilder& TokenBuilder::append(TokenTree&& tree) {
  trees_.push_back(tree);
  return *this;
}

TokenBuilder& TokenBuilder::append(const TokenStream& stream) {
  TreeList trees = stream.trees();
  trees_.append(trees.data(), trees.size());
  return *this;
}

namespace {

struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

// The code points that are invisible or steer how the text around them is
// shown: the C1 controls, the spaces other than ASCII's, the format
// characters (the text direction controls among them) and the line and
// paragraph separators, as of Unicode 15. `char::escape_debug` escapes
// every one of them.
constexpr CodePointRange kInvisible[] = {
    {0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},
    {0x61C, 0x61C},     {0x6DD, 0x6DD},     {0x70F, 0x70F},
    {0x890, 0x891},     {0x8E2, 0x8E2},     {0x1680, 0x1680},
    {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool is_invisible(uint32_t code_point) {
  for (const CodePointRange& range : kInvisible) {
    if (code_point < range.first) return false;
    if (code_point <= range.last) return true;
  }
  return false;
}

// The code point of the well-formed UTF-8 sequence that starts at
// `text[at]`, and its length; a length of 0 where none starts there.
struct Decoded {
  uint32_t code_point = 0;
  size_t length = 0;
};

Decoded decode_utf8(Str text, size_t at) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
  const unsigned char lead = byte(0);
  size_t length;
  uint32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code_point = code_point << 6 | (byte(i) & 0x3F);
  }
  return {code_point, length};
}

// `\u{202e}`: lower-case hex digits, no leading zeros.
KALMO_INLINE_ONCE void append_unicode_escape(Text& out, uint32_t code_point) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && (code_point >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 15];
  out += '}';
}

}  // namespace

// Escapes quotes, backslashes and every character that would not show as
// itself: ASCII controls, and the invisible and direction-changing code
// points, which the compiler also warns about in a literal's source.
Str quote_string_literal(Str value) {
  static const char kHex[] = "0123456789abcdef";
  Text out;
  out += '"';
  for (size_t i = 0; i < value.size();) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      const Decoded decoded = decode_utf8(value, i);
      if (decoded.length != 0 && is_invisible(decoded.code_point)) {
        append_unicode_escape(out, decoded.code_point);
        i += decoded.length;
        continue;
      }
      out += static_cast<char>(c);  // other UTF-8 bytes pass through
      ++i;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out.view();
}

}  // namespace kalmo
