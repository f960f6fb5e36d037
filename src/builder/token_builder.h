#pragma once

// Appends generated Rust to a token stream. Every token written through the
// builder carries the builder's current span; trees and streams appended
// from elsewhere keep their own.

#include <concepts>
#include <cstdint>
#include <utility>

#include "tokens/arena_list.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

class TokenBuilder;

// A syntax node or value that can print itself as tokens.
template <typename T>
concept ToTokens = requires(const T& node, TokenBuilder& out) {
  node.to_tokens(out);
};

class TokenBuilder {
 public:
  explicit TokenBuilder(Span span = Span::call_site()) : span_(span) {}

  Span span() const { return span_; }
  TokenBuilder& set_span(Span span) {
    span_ = span;
    return *this;
  }

  TokenBuilder& ident(Str text);
  TokenBuilder& raw_ident(Str text);
  TokenBuilder& punct(char ch, Spacing spacing = Spacing::Alone);
  // A run of punctuation written as one operator: every character joint
  // with the next, the last alone, so "::" is a joint `:` then an alone `:`.
  TokenBuilder& op(Str chars);
  // A literal from its source text, such as `4usize` or `"text"`.
  TokenBuilder& literal(Str source_text);
  // A string literal with the value `value`, quoted and escaped.
  TokenBuilder& string(Str value);
  // A decimal integer literal with an optional suffix (`4usize`).
  TokenBuilder& integer(uint64_t value, Str suffix = {});

  TokenBuilder& group(Delimiter delimiter, TokenStream inner);
  // A group filled by `fill`, which receives a builder with the same span.
  template <typename Fill>
  requires std::invocable<Fill, TokenBuilder&> TokenBuilder& group(
      Delimiter delimiter, Fill&& fill) {
    TokenBuilder inner(span_);
    std::forward<Fill>(fill)(inner);
    return group(delimiter, std::move(inner).build());
  }
  template <typename Fill>
  TokenBuilder& paren(Fill&& fill) {
    return group(Delimiter::Parenthesis, std::forward<Fill>(fill));
  }
  template <typename Fill>
  TokenBuilder& bracket(Fill&& fill) {
    return group(Delimiter::Bracket, std::forward<Fill>(fill));
  }
  template <typename Fill>
  TokenBuilder& brace(Fill&& fill) {
    return group(Delimiter::Brace, std::forward<Fill>(fill));
  }

  TokenBuilder& append(const TokenTree& tree);
  TokenBuilder& append(TokenTree&& tree);
  TokenBuilder& append(const TokenStream& stream);
  template <ToTokens Node>
  TokenBuilder& append(const Node& node) {
    node.to_tokens(*this);
    return *this;
  }

  size_t size() const { return trees_.size(); }
  TreeList trees() const { return TreeList(trees_.begin(), trees_.size()); }
  // The trees written, as a stream that takes them where they are.
  TokenStream build() && {
    return TokenStream::adopt(trees_.begin(), trees_.size());
  }

 private:
  // The trees live in the token arena from the start, so a builder has
  // nothing to free and `build` nothing to copy.
  ArenaList<TokenTree> trees_;
  Span span_;
};

template <ToTokens Node>
TokenStream to_token_stream(const Node& node) {
  TokenBuilder out;
  node.to_tokens(out);
  return std::move(out).build();
}

// The source text of a string literal whose value is `value`, in the
// token arena.
Str quote_string_literal(Str value);

}  // namespace kalmo
