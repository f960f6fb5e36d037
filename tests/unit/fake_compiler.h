#pragma once

// A stand-in for the compiler side of the bridge: it numbers the trees it
// sends, one level at a time, as the Rust crate does, serves the contents of
// a group when the core asks for them, records those requests, and rebuilds
// the core's output with references resolved. Also trees at the call site
// for building inputs by hand, and a compact, iterative dump of token
// streams for comparisons in tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bridge/c_abi.h"
#include "bridge/wire_format.h"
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

// Writes bytes in the little-endian layout of the wire format.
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

class FakeCompiler : public LazyTreeSource {
 public:
  // Numbers the top level of `stream` from the next free id and encodes it;
  // groups go out as a delimiter only.
  Vec<uint8_t> send(const TokenStream& stream) {
    Vec<TokenTree> numbered;
    for (const TokenTree& tree : stream) {
      sent_.push_back(tree);
      numbered.push_back(
          tree.with_span(Span::from_id(static_cast<uint32_t>(sent_.size()))));
    }
    return wire::encode_level(TokenStream(std::move(numbered)));
  }

  // The tree sent under `id`, as the test made it.
  const TokenTree& sent(uint32_t id) const {
    if (id == 0 || id > sent_.size()) throw std::out_of_range("no tree sent");
    return sent_[id - 1];
  }
  uint32_t sent_count() const { return static_cast<uint32_t>(sent_.size()); }

  // The group ids whose whole contents the core asked for, in order.
  const std::vector<uint32_t>& requests() const { return requests_; }
  // The group ids of which the core asked for only the first and last trees.
  const std::vector<uint32_t>& ends_requests() const { return ends_requests_; }

  // For decoding with wire::decode_level directly.
  Vec<TokenTree> load_children(uint32_t origin) override {
    requests_.push_back(origin);
    Vec<uint8_t> level = send(TokenStream(sent(origin).stream()));
    Vec<TokenTree> trees;
    const char* error = nullptr;
    if (!wire::decode_level(level.data(), level.size(), this, trees, error)) {
      ADD_FAILURE() << "the fake compiler sent a bad level: " << error;
    }
    return trees;
  }

  // The KalmoLoadGroup callback; `context` is the FakeCompiler.
  static int32_t load_group(void* context, uint32_t origin, uint32_t head,
                            uint32_t tail, const uint8_t** data, size_t* size) {
    auto* self = static_cast<FakeCompiler*>(context);
    (head == KALMO_WHOLE_LEVEL ? self->requests_ : self->ends_requests_)
        .push_back(origin);
    if (origin == 0 || origin > self->sent_count() ||
        !self->sent(origin).is_group()) {
      return -1;
    }
    // Copy first: sending appends to `sent_`.
    TokenStream children = self->sent(origin).stream();
    if (head == KALMO_WHOLE_LEVEL) {
      self->scratch_ = self->send(children);
    } else {
      StreamEnds ends = children.ends(head, tail);
      self->scratch_ = wire::frame_ends(static_cast<uint32_t>(ends.size),
                                        self->send(TokenStream(ends.joined())));
    }
    *data = self->scratch_.data();
    *size = self->scratch_.size();
    return 0;
  }

  // Rebuilds an output buffer. Referenced trees are the trees the test sent;
  // every other token carries the wire span id as its span.
  std::optional<TokenStream> receive(const Vec<uint8_t>& bytes,
                                     std::string& error) const {
    struct Open {
      Delimiter delimiter;
      Span span;
      Vec<TokenTree> trees;
    };
    std::vector<Open> stack;
    Vec<TokenTree> current;
    size_t pos = 0;
    auto need = [&](size_t n) { return bytes.size() - pos >= n; };
    auto u8 = [&] { return bytes[pos++]; };
    auto u32 = [&] {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(bytes[pos++]) << (8 * i);
      return v;
    };
    auto text = [&](std::string& out) {
      if (!need(4)) return false;
      uint32_t len = u32();
      if (!need(len)) return false;
      out.assign(reinterpret_cast<const char*>(bytes.data() + pos), len);
      pos += len;
      return true;
    };
    while (pos < bytes.size()) {
      auto tag = static_cast<wire::Tag>(u8());
      if (tag == wire::Tag::GroupClose) {
        if (stack.empty()) return error = "unbalanced close", std::nullopt;
        Open open = std::move(stack.back());
        stack.pop_back();
        TokenTree group = TokenTree::group(
            open.delimiter, TokenStream(std::move(current)), open.span);
        current = std::move(open.trees);
        current.push_back(std::move(group));
        continue;
      }
      if (!need(4)) return error = "truncated", std::nullopt;
      uint32_t id = u32();
      Span span = Span::from_id(id);
      std::string s;
      switch (tag) {
        case wire::Tag::Ident: {
          if (!need(1)) return error = "truncated", std::nullopt;
          bool raw = u8() != 0;
          if (!text(s)) return error = "truncated", std::nullopt;
          current.push_back(TokenTree::ident(s, span, raw));
          break;
        }
        case wire::Tag::Punct: {
          if (!need(2)) return error = "truncated", std::nullopt;
          char ch = static_cast<char>(u8());
          Spacing spacing = u8() ? Spacing::Joint : Spacing::Alone;
          current.push_back(TokenTree::punct(ch, spacing, span));
          break;
        }
        case wire::Tag::Literal:
          if (!text(s)) return error = "truncated", std::nullopt;
          current.push_back(TokenTree::literal(s, span));
          break;
        case wire::Tag::Group: {
          if (!need(1)) return error = "truncated", std::nullopt;
          uint8_t delimiter = u8();
          if (delimiter > 3) return error = "bad delimiter", std::nullopt;
          stack.push_back(
              {static_cast<Delimiter>(delimiter), span, std::move(current)});
          current.clear();
          break;
        }
        case wire::Tag::Reference:
          if (id == 0 || id > sent_count()) {
            return error = "reference out of range", std::nullopt;
          }
          current.push_back(sent(id));
          break;
        default:
          return error = "unknown tag", std::nullopt;
      }
    }
    if (!stack.empty()) return error = "unclosed group", std::nullopt;
    return TokenStream(std::move(current));
  }

 private:
  Vec<TokenTree> sent_;
  Vec<uint8_t> scratch_;
  std::vector<uint32_t> requests_;
  std::vector<uint32_t> ends_requests_;
};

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
