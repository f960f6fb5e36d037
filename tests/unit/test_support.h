#pragma once

// Helpers for unit tests that work with token streams written as Rust
// source.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "support/tokens/source_map.h"
#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace kalmo {

// The source map of the running test: a fresh one for every test, so span
// ids and locations never leak from one test into another.
SourceMap& test_source_map();

// Lexes `source` with spans from `test_source_map()`; a lex error fails the
// test (and gives an empty stream).
TokenStream lex_ok(std::string_view source);

// The span of the token or group that starts at `line`:`column` (1-based,
// in characters) in the source most recently lexed by `lex_ok`. Fails the
// test when no token starts there.
Span span_at(uint32_t line, uint32_t column);

// "2:5-2:9" for a span of the test's source map, "call_site", or
// "span #N (unknown)".
std::string describe_span(Span span);

// The `nth` (from 0) token in `stream`, depth first, whose text is `text`:
// an identifier's name (`r#` included for a raw one), a literal's source
// text, a punctuation character, or a group's opening delimiter. nullptr if
// there is none.
const TokenTree* find_token(const TokenStream& stream, std::string_view text,
                            size_t nth = 0);

// One line per token, groups indented, for readable failure messages.
// Spacing is shown only where it matters (see `tokens_match`).
std::string describe_tokens(const TokenStream& stream);

// The trees on one line with exact spacing: identifiers by name (`r#name`
// when raw), literals by their source text, punctuation by its character
// followed by `~` when joint, groups as their delimiters around their
// contents (`<` `>` for none), all separated by single spaces. `'a: loop {}`
// gives "'~ a : loop { }".
std::string exact_tokens(const TokenStream& stream);

// Whether two streams have the same trees: kinds, identifier names and
// rawness, literal texts, punctuation characters and delimiters. Spans are
// ignored, and so is the spacing of punctuation except where it changes the
// meaning: before another punctuation character (`::`, `=>`, `= >`) and
// after `'`.
bool tokens_match(const TokenStream& actual, const TokenStream& expected);

// gtest predicate formatters behind EXPECT_TOKENS_EQ: the expected side is
// Rust source (lexed without touching the test's source map) or a stream.
::testing::AssertionResult TokensEq(const char* actual_expr,
                                    const char* expected_expr,
                                    const TokenStream& actual,
                                    std::string_view expected_source);
::testing::AssertionResult TokensEq(const char* actual_expr,
                                    const char* expected_expr,
                                    const TokenStream& actual,
                                    const TokenStream& expected);

// Fails unless `span` starts at `line`:`column` of the test's source map.
::testing::AssertionResult SpanAt(const char* span_expr, const char* line_expr,
                                  const char* column_expr, Span span,
                                  uint32_t line, uint32_t column);

// gtest prints spans with their location in the test's source.
void PrintTo(Span span, std::ostream* os);

}  // namespace kalmo

// EXPECT_TOKENS_EQ(stream, "expected rust source") or (stream, stream).
#define EXPECT_TOKENS_EQ(actual, expected) \
  EXPECT_PRED_FORMAT2(::kalmo::TokensEq, actual, expected)
#define ASSERT_TOKENS_EQ(actual, expected) \
  ASSERT_PRED_FORMAT2(::kalmo::TokensEq, actual, expected)
// EXPECT_SPAN_AT(tree.span(), line, column).
#define EXPECT_SPAN_AT(span, line, column) \
  EXPECT_PRED_FORMAT3(::kalmo::SpanAt, span, line, column)
