#pragma once

// Shared by the fuzz targets: a stand-in for the compiler side of the bridge
// (numbers the trees it sends, serves group levels on request, rebuilds the
// output with references resolved, rejecting anything the Rust crate would
// reject), token comparisons, and the check that makes a finding a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/c_abi.h"
#include "bridge/wire_format.h"
#include "support/tokens/lexer.h"
#include "support/tokens/source_map.h"
#include "tokens/token_arena.h"
#include "tokens/token_stream.h"

namespace kalmo::fuzz {

// A violated invariant: print it and abort, which libFuzzer records as a
// crash with its input.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}
#define KALMO_FUZZ_CHECK(cond, what)        \
  do {                                      \
    if (!(cond)) ::kalmo::fuzz::fail(what); \
  } while (0)

// A fresh source map each time: one kept across inputs would keep every
// span ever made.
inline std::optional<TokenStream> lex_text(std::string_view text) {
  SourceMap map("fuzz.rs");
  LexResult result = lex(text, map);
  if (!result.ok()) return std::nullopt;
  return result.tokens();
}

// Walks two streams side by side without recursion; `spans` compares span
// ids too. Spacing counts only between two punctuation characters that can
// be one operator (`;` and `,` never are), the one place where it changes
// the meaning.
inline bool same_tokens(const TokenStream& a, const TokenStream& b, bool spans,
                        std::string* where = nullptr) {
  struct Frame {
    const TokenStream* a;
    const TokenStream* b;
    size_t next;
  };
  std::vector<Frame> stack{{&a, &b, 0}};
  auto differ = [&](const std::string& why) {
    if (where) *where = why;
    return false;
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.a->size() != f.b->size()) return differ("different lengths");
    if (f.next == f.a->size()) {
      stack.pop_back();
      continue;
    }
    size_t i = f.next++;
    const TokenTree& x = (*f.a)[i];
    const TokenTree& y = (*f.b)[i];
    if (x.kind() != y.kind())
      return differ("different kinds at " + std::string(x.text()));
    if (spans && x.span() != y.span()) return differ("different spans");
    switch (x.kind()) {
      case TokenKind::Ident:
        if (x.text() != y.text() || x.is_raw() != y.is_raw())
          return differ("ident " + std::string(x.text()) + " vs " +
                        std::string(y.text()));
        break;
      case TokenKind::Literal:
        if (x.text() != y.text())
          return differ("literal " + std::string(x.text()) + " vs " +
                        std::string(y.text()));
        break;
      case TokenKind::Punct: {
        if (x.punct_char() != y.punct_char()) return differ("punct");
        bool before_punct = i + 1 < f.a->size() && (*f.a)[i + 1].is_punct() &&
                            !x.is_punct(';') && !x.is_punct(',') &&
                            !(*f.a)[i + 1].is_punct(';') &&
                            !(*f.a)[i + 1].is_punct(',');
        if (before_punct && x.spacing() != y.spacing())
          return differ(std::string("spacing of ") + x.punct_char());
        break;
      }
      case TokenKind::Group:
        if (x.delimiter() != y.delimiter()) return differ("delimiter");
        stack.push_back({&x.stream(), &y.stream(), 0});
        break;
    }
  }
  return true;
}

// The compiler side of one macro call.
class Compiler {
 public:
  Vec<uint8_t> send(const TokenStream& stream) {
    Vec<TokenTree> numbered;
    numbered.reserve(stream.size());
    for (const TokenTree& tree : stream) {
      sent_.push_back(tree);
      numbered.push_back(
          tree.with_span(Span::from_id(static_cast<uint32_t>(sent_.size()))));
    }
    return wire::encode_level(TokenStream(std::move(numbered)));
  }

  static int32_t load_group(void* context, uint32_t origin, uint32_t head,
                            uint32_t tail, const uint8_t** data, size_t* size) {
    auto* self = static_cast<Compiler*>(context);
    if (origin == 0 || origin > self->sent_.size() ||
        !self->sent_[origin - 1].is_group()) {
      fail("the core asked for a group the compiler never sent");
    }
    TokenStream children = self->sent_[origin - 1].stream();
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

  // The tree sent under `id`, carrying `id` as its span (as the compiler's
  // clone carries the original span).
  TokenTree sent(uint32_t id) const {
    return sent_[id - 1].with_span(Span::from_id(id));
  }
  uint32_t sent_count() const { return static_cast<uint32_t>(sent_.size()); }

  // Rebuilds the output as the Rust crate does: every id must name a sent
  // tree, every identifier and literal must be one the compiler accepts.
  TokenStream receive(const Vec<uint8_t>& bytes) const;

 private:
  Vec<TokenTree> sent_;
  Vec<uint8_t> scratch_;
};

// Whether `text` is an identifier that proc_macro's Ident::new (or new_raw)
// accepts.
inline bool acceptable_ident(std::string_view text, bool raw) {
  auto lexed = lex_text((raw ? "r#" : "") + std::string(text));
  if (!lexed || lexed->size() != 1) return false;
  const TokenTree& t = (*lexed)[0];
  if (!t.is_ident() || t.text() != text || t.is_raw() != raw) return false;
  if (raw && (text == "self" || text == "super" || text == "crate" ||
              text == "Self" || text == "_")) {
    return false;
  }
  return true;
}

// Whether `text` parses as one proc_macro Literal (a leading `-` on a
// number is allowed there).
inline bool acceptable_literal(std::string_view text) {
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  auto lexed = lex_text(text);
  if (!lexed || lexed->size() != 1) return false;
  const TokenTree& t = (*lexed)[0];
  if (!t.is_literal() || t.text() != text) return false;
  return !negative || (text[0] >= '0' && text[0] <= '9');
}

inline TokenStream Compiler::receive(const Vec<uint8_t>& bytes) const {
  struct Open {
    Delimiter delimiter;
    Span span;
    Vec<TokenTree> trees;
  };
  std::vector<Open> stack;
  Vec<TokenTree> current;
  size_t pos = 0;
  auto need = [&](size_t n) {
    KALMO_FUZZ_CHECK(bytes.size() - pos >= n, "truncated output");
  };
  auto u8 = [&] {
    need(1);
    return bytes[pos++];
  };
  auto u32 = [&] {
    need(4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{bytes[pos++]} << (8 * i);
    return v;
  };
  auto span = [&] {
    uint32_t id = u32();
    KALMO_FUZZ_CHECK(id <= sent_count(), "span id out of range");
    return Span::from_id(id);
  };
  auto text = [&] {
    uint32_t len = u32();
    need(len);
    std::string s(reinterpret_cast<const char*>(bytes.data() + pos), len);
    pos += len;
    return s;
  };
  while (pos < bytes.size()) {
    auto tag = static_cast<wire::Tag>(u8());
    switch (tag) {
      case wire::Tag::Ident: {
        Span s = span();
        bool raw = u8() != 0;
        std::string t = text();
        KALMO_FUZZ_CHECK(acceptable_ident(t, raw), "bad identifier: " + t);
        current.push_back(TokenTree::ident(t, s, raw));
        break;
      }
      case wire::Tag::Punct: {
        Span s = span();
        char ch = static_cast<char>(u8());
        uint8_t joint = u8();
        KALMO_FUZZ_CHECK(
            ch != 0 && std::string_view("=<>!~+-*/%^&|@.,;:#$?'").find(ch) !=
                           std::string_view::npos,
            "bad punctuation");
        current.push_back(
            TokenTree::punct(ch, joint ? Spacing::Joint : Spacing::Alone, s));
        break;
      }
      case wire::Tag::Literal: {
        Span s = span();
        std::string t = text();
        KALMO_FUZZ_CHECK(acceptable_literal(t), "bad literal: " + t);
        current.push_back(TokenTree::literal(t, s));
        break;
      }
      case wire::Tag::Group: {
        Span s = span();
        uint8_t d = u8();
        KALMO_FUZZ_CHECK(d <= 3, "bad delimiter");
        stack.push_back({static_cast<Delimiter>(d), s, std::move(current)});
        current.clear();
        break;
      }
      case wire::Tag::GroupClose: {
        KALMO_FUZZ_CHECK(!stack.empty(), "unbalanced group close");
        Open open = std::move(stack.back());
        stack.pop_back();
        TokenTree g = TokenTree::group(
            open.delimiter, TokenStream(std::move(current)), open.span);
        current = std::move(open.trees);
        current.push_back(std::move(g));
        break;
      }
      case wire::Tag::Reference: {
        uint32_t id = u32();
        KALMO_FUZZ_CHECK(id != 0 && id <= sent_count(),
                         "reference out of range");
        current.push_back(sent(id));
        break;
      }
      default:
        fail("unknown tag in the output");
    }
  }
  KALMO_FUZZ_CHECK(stack.empty(), "unclosed group in the output");
  return TokenStream(std::move(current));
}

// The compiler's view of a stream it sent: each top-level tree with the id
// it went out under, and (since the test made the trees) the same contents.
inline TokenStream as_sent(const Compiler& compiler, uint32_t first,
                           uint32_t count) {
  Vec<TokenTree> trees;
  for (uint32_t i = 0; i < count; ++i)
    trees.push_back(compiler.sent(first + i));
  return TokenStream(std::move(trees));
}

}  // namespace kalmo::fuzz
