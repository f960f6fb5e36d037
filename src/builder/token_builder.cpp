/*
 * Collects generated Rust tokens in one growing list of trees. The single-token methods create a
 * tree with the builder's current span and push it; the string and integer helpers first render
 * source text and then go through `literal`. Appended trees and streams go in with the spans they
 * have, so changing the builder's span affects only tokens made afterwards.
 */
#include "builder/token_builder.h"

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

TokenBuilder& TokenBuilder::quote(Str rust_template,
                                  std::initializer_list<QuoteArg> args) {
  return append(kalmo::quote(span_, rust_template, args));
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

Str quote_string_literal(Str value) {
  static const char kHex[] = "0123456789abcdef";
  Text out;
  out += '"';
  // Read as unsigned because, where `char` is signed, UTF-8 bytes from 0x80 up would be negative
  // and fall under the `c < 0x20` test below.
  for (unsigned char c : value) {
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
        // Rust has no octal escapes, so a digit that follows in the value is not absorbed into
        // this one.
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          // Two hex digits, high half first: 0x1b splits into 1 and 11 and gives `\x1b`.
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);  // UTF-8 bytes pass through
        }
    }
  }
  out += '"';
  return out.view();
}

}  // namespace kalmo
