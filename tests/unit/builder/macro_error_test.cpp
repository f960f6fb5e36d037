/*
 * Checks how MacroError turns messages into compile_error! tokens and which spans those tokens
 * carry. The tests build errors from a token stream, from a Node or at a single span, then look at
 * the stored messages or the rendered stream. Each message renders as eight top-level trees, so
 * the offsets passed to expect_invocation are multiples of eight.
 */
#include "builder/macro_error.h"

#include <gtest/gtest.h>

#include "builder/token_builder.h"
#include "support/tokens/printer.h"
#include "test_support.h"

namespace kalmo {
namespace {

// A syntax node that prints fixed tokens.
struct Node {
  TokenStream tokens;
  void to_tokens(TokenBuilder& out) const { out.append(tokens); }
};

// Checks one rendered invocation starting at `out[at]`.
void expect_invocation(const TokenStream& out, size_t at, Span start, Span end,
                       const std::string& literal) {
  // The eight trees are four colons, core, compile_error, the exclamation mark and the brace
  // group. A failed ASSERT returns from this helper only, so the calling test goes on.
  ASSERT_GE(out.size(), at + 8);
  for (size_t i = at; i < at + 7; ++i) {
    EXPECT_EQ(out[i].span(), start) << "token " << i;
  }
  const TokenTree& group = out[at + 7];
  ASSERT_TRUE(group.is_group(Delimiter::Brace));
  EXPECT_EQ(group.span(), end);
  ASSERT_EQ(group.stream().size(), 1u);
  EXPECT_TRUE(group.stream()[0].is_literal());
  EXPECT_EQ(group.stream()[0].text(), literal);
  EXPECT_EQ(group.stream()[0].span(), end);
}

TEST(MacroError, RendersOneInvocationWithStartAndEndSpans) {
  TokenStream input = lex_ok("async fn f() {}");
  MacroError error = MacroError::spanning_tokens(input, "say \"no\"\n");
  TokenStream out = error.render();
  EXPECT_EQ(exact_tokens(out),
            ":~ : core :~ : compile_error ! { \"say \\\"no\\\"\\n\" }");
  // The braces open at column 14: the end span is where the last tree starts, not where the text
  // ends.
  expect_invocation(out, 0, span_at(1, 1), span_at(1, 14),
                    "\"say \\\"no\\\"\\n\"");
  EXPECT_EQ(print_tokens(MacroError::at(Span(), "message").render()),
            "::core::compile_error! { \"message\" }");
}

TEST(MacroError, SeveralMessagesRenderInOrder) {
  TokenStream input = lex_ok("a b c");
  MacroError error = MacroError::at(span_at(1, 3), "first");
  error.combine(MacroError::spanning_tokens(input, "second"));
  MacroError third = MacroError::at(Span(), "third");
  third.combine(MacroError::at(span_at(1, 5), "fourth"));
  // third already holds fourth, so combine must append the whole list and not just its first
  // message.
  error.combine(std::move(third));
  ASSERT_EQ(error.messages().size(), 4u);
  EXPECT_EQ(error.message(), "first");
  TokenStream out = error.render();
  ASSERT_EQ(out.size(), 32u);
  expect_invocation(out, 0, span_at(1, 3), span_at(1, 3), "\"first\"");
  expect_invocation(out, 8, span_at(1, 1), span_at(1, 5), "\"second\"");
  expect_invocation(out, 16, Span(), Span(), "\"third\"");
  expect_invocation(out, 24, span_at(1, 5), span_at(1, 5), "\"fourth\"");
}

TEST(MacroError, SpanningCoversTheFirstAndLastTopLevelTrees) {
  Node several{lex_ok("pub fn f(x: u8) { x }")};
  MacroError e = MacroError::spanning(several, "m");
  EXPECT_EQ(e.messages()[0].start, span_at(1, 1));
  EXPECT_EQ(e.messages()[0].end, span_at(1, 17));  // the body group

  Node one{lex_ok("  x")};
  e = MacroError::spanning(one, "m");
  EXPECT_EQ(e.messages()[0].start, span_at(1, 3));
  EXPECT_EQ(e.messages()[0].end, span_at(1, 3));

  // With no tokens to point at, both ends fall back to the call site.
  e = MacroError::spanning(Node{}, "m");
  EXPECT_TRUE(e.messages()[0].start.is_call_site());
  EXPECT_TRUE(e.messages()[0].end.is_call_site());
}

}  // namespace
}  // namespace kalmo
