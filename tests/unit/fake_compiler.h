#pragma once

// What the unit tests build their cases with: the compiler side of the
// bridge (support/bridge/fake_compiler.h), trees at the call site for
// inputs built by hand, bytes in the wire format's layout, and a compact,
// iterative dump of token streams for comparisons.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/c_abi.h"
#include "bridge/wire_format.h"
#include "support/bridge/fake_compiler.h"
#include "tokens/token_stream.h"

namespace kalmo::testing {

// Trees at the call site, for inputs built by hand.
inline TokenTree id(std::string_view text, bool raw = false) {
  return TokenTree::ident(text, Span::call_site(), raw);
}
inline TokenTree punct(char ch, Spacing spacing = Spacing::Alone) {
  return TokenTree::punct(ch, spacing, Span::call_site());
}
inline TokenTree lit(std::string_view text) {
  return TokenTree::literal(text, Span::call_site());
}
inline TokenTree group(Delimiter d, Vec<TokenTree> trees) {
  return TokenTree::group(d, TokenStream(std::move(trees)), Span::call_site());
}

// Writes bytes in the layout of the wire format (u32 words little-endian,
// as the machines the tests run on store them).
class Bytes {
 public:
  Bytes& u8(uint8_t v) {
    data_.push_back(v);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
      data_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& tag(wire::Tag t) { return u8(static_cast<uint8_t>(t)); }
  // An entry of a level: tag, byte, flag, id and text length.
  Bytes& entry(wire::Tag t, uint8_t byte, bool flag, uint32_t id,
               uint32_t length = 0) {
    return u32(static_cast<uint32_t>(t) | uint32_t{byte} << 8 |
               uint32_t{flag} << 16)
        .u32(id)
        .u32(length);
  }
  Bytes& text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    data_.insert(data_.end(), bytes, bytes + s.size());
    return *this;
  }
  // Raw bytes, without a length.
  Bytes& raw(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    data_.insert(data_.end(), bytes, bytes + s.size());
    return *this;
  }
  const Vec<uint8_t>& get() const { return data_; }

 private:
  Vec<uint8_t> data_;
};

using kalmo::FakeCompiler;

// One line per stream: identifiers as text (`r#` when raw), punctuation with
// `~` when joint, literals as source text, groups as their delimiters
// (`«` `»` for none); `@id` after each token and group opener when
// `with_spans`. Iterative, so any depth is fine.
inline std::string dump(const TokenStream& stream, bool with_spans = false) {
  struct Frame {
    const TokenStream* stream;
    size_t next;
    const char* close;
  };
  std::string out;
  auto sep = [&] {
    if (!out.empty()) out += ' ';
  };
  auto span = [&](const TokenTree& tree) {
    if (with_spans) out += "@" + std::to_string(tree.span().id());
  };
  std::vector<Frame> stack{{&stream, 0, ""}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.stream->size()) {
      if (*top.close) {
        sep();
        out += top.close;
      }
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = (*top.stream)[top.next++];
    sep();
    switch (tree.kind()) {
      case TokenKind::Ident:
        if (tree.is_raw()) out += "r#";
        out += tree.text();
        break;
      case TokenKind::Punct:
        out += tree.punct_char();
        if (tree.spacing() == Spacing::Joint) out += '~';
        break;
      case TokenKind::Literal:
        out += tree.text();
        break;
      case TokenKind::Group: {
        static const char* const kOpen[] = {"(", "{", "[", "\xC2\xAB"};
        static const char* const kClose[] = {")", "}", "]", "\xC2\xBB"};
        auto d = static_cast<size_t>(tree.delimiter());
        out += kOpen[d];
        span(tree);
        stack.push_back({&tree.stream(), 0, kClose[d]});
        continue;
      }
    }
    span(tree);
  }
  return out;
}

// A group nested `depth` levels deep around `innermost`, built without
// recursion.
inline TokenStream nested_parens(size_t depth, TokenStream innermost = {}) {
  TokenStream stream = std::move(innermost);
  for (size_t i = 0; i < depth; ++i) {
    stream = TokenStream(
        TokenTree::group(Delimiter::Parenthesis, stream, Span::call_site()));
  }
  return stream;
}

// How deep the groups of `stream` nest, counted without recursion.
inline size_t nesting_depth(const TokenStream& stream) {
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };
  std::vector<Frame> stack{{&stream, 0}};
  size_t deepest = 0;
  while (!stack.empty()) {
    deepest = std::max(deepest, stack.size() - 1);
    Frame& top = stack.back();
    if (top.next == top.stream->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = (*top.stream)[top.next++];
    if (tree.is_group()) stack.push_back({&tree.stream(), 0});
  }
  return deepest;
}

}  // namespace kalmo::testing
