#pragma once

// Helpers for the syntax unit tests: parse Rust source with one of the
// syntax layer's parsers, print nodes back, compare trees with their spans.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/all_nodes.h"
#include "syntax/parse.h"
#include "test_support.h"

namespace kalmo::syntax {

// Lexes `source` (spans from the test's source map) and runs `parse_fn`
// over the whole stream.
template <typename F>
auto parse_source(std::string_view source, F&& parse_fn) {
  TokenStream stream = lex_ok(source);
  return parse_all(stream, std::forward<F>(parse_fn));
}

// A parse function for `parse_all` that runs a recogniser and keeps the
// range of trees it took.
template <typename Recognise>
auto ranged(Recognise recognise) {
  return [recognise](Cursor& c) -> Result<TokenRange> {
    const size_t start = c.position();
    KALMO_CHECK(recognise(c));
    return c.range_from(start);
  };
}

// The printed tokens of a node, run together, each group as "<group>":
// `a::b`, `0.1`, `u8`.
template <typename Node>
std::string text_of(const Node& node) {
  std::string out;
  for (const TokenTree& t : to_token_stream(node)) {
    if (t.is_group()) {
      out += "<group>";
    } else if (t.is_punct()) {
      out += t.punct_char();
    } else {
      out += t.text();
    }
  }
  return out;
}

template <typename Node>
TokenStream print_node(const Node& node) {
  TokenBuilder out;
  out.append(node);
  return std::move(out).build();
}

// Whether two streams hold the same trees, spans and spacing included
// (compared without recursion).
::testing::AssertionResult SameTrees(const char* actual_expr,
                                     const char* expected_expr,
                                     const TokenStream& actual,
                                     const TokenStream& expected);

#define EXPECT_SAME_TREES(actual, expected) \
  EXPECT_PRED_FORMAT2(::kalmo::syntax::SameTrees, actual, expected)

// The message of a failed result, or "" when it succeeded.
template <typename T>
std::string error_message(const Result<T>& result) {
  return result.ok() ? std::string() : std::string(result.error().message());
}

// The start span of a failed result's first message.
template <typename T>
Span error_span(const Result<T>& result) {
  return result.ok() ? Span() : result.error().messages().front().start;
}

}  // namespace kalmo::syntax
