#include "builder/token_builder.h"

#include "tokens/text.h"
#include "tokens/token_arena.h"

namespace kalmo {

TokenBuilder& TokenBuilder::ident(Str text) {
  push(TokenTree::ident(text, span_));
  return *this;
}

TokenBuilder& TokenBuilder::raw_ident(Str text) {
  push(TokenTree::ident(text, span_, /*raw=*/true));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char ch, Spacing spacing) {
  push(TokenTree::punct(ch, spacing, span_));
  return *this;
}

TokenBuilder& TokenBuilder::op(Str chars) {
  for (size_t i = 0; i < chars.size(); ++i) {
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone);
  }
  return *this;
}

TokenBuilder& TokenBuilder::literal(Str source_text) {
  push(TokenTree::literal(source_text, span_));
  return *this;
}

TokenBuilder& TokenBuilder::string(Str value) {
  return literal(quote_string_literal(value));
}

TokenBuilder& TokenBuilder::integer(uint64_t value, Str suffix) {
  Text text;
  text.append_decimal(value);
  text += suffix;
  return literal(text);
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream inner) {
  push(TokenTree::group(delimiter, std::move(inner), span_));
  return *this;
}

TokenBuilder& TokenBuilder::quote(Str rust_template,
                                  std::initializer_list<QuoteArg> args) {
  return append(kalmo::quote(span_, rust_template, args));
}

TokenBuilder& TokenBuilder::append(const TokenTree& tree) {
  push(tree);
  return *this;
}

TokenBuilder& TokenBuilder::append(TokenTree&& tree) {
  push(tree);
  return *this;
}

TokenBuilder& TokenBuilder::append(const TokenStream& stream) {
  TreeList trees = stream.trees();
  if (capacity_ - size_ < trees.size()) grow(trees.size());
  for (const TokenTree& tree : trees) data_[size_++] = tree;
  return *this;
}

void TokenBuilder::grow(size_t more) {
  size_t capacity = capacity_ < 8 ? 8 : 2 * capacity_;
  if (capacity < size_ + more) capacity = size_ + more;
  auto* data = static_cast<TokenTree*>(
      current_arena().allocate(capacity * sizeof(TokenTree)));
  for (size_t i = 0; i < size_; ++i) data[i] = data_[i];
  data_ = data;
  capacity_ = capacity;
}

Str quote_string_literal(Str value) {
  static const char kHex[] = "0123456789abcdef";
  Text out;
  out += '"';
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
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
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
