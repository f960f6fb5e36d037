#include "builder/token_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/tokens/lexer.h"
#include "support/tokens/printer.h"
#include "syntax/lit.h"
#include "test_support.h"

namespace kalmo {
namespace {

TEST(TokenBuilder, OperatorsAreJointUpToTheirLastCharacter) {
  TokenBuilder b;
  b.op("::").ident("a").op("..=").op("!").op("->");
  EXPECT_EQ(exact_tokens(std::move(b).build()), ":~ : a .~ .~ = ! -~ >");
}

TEST(TokenBuilder, OwnTokensCarryTheCurrentSpanAppendedOnesKeepTheirs) {
  TokenStream input = lex_ok("x");
  TokenBuilder b(Span::from_id(10));
  b.ident("a")
      .append(input)
      .set_span(Span::from_id(11))
      .paren([](TokenBuilder& in) { in.integer(42, "usize"); });
  TokenStream out = std::move(b).build();
  EXPECT_EQ(exact_tokens(out), "a x ( 42usize )");
  EXPECT_EQ(out[0].span(), Span::from_id(10));
  EXPECT_EQ(out[1].span(), span_at(1, 1));
  EXPECT_EQ(out[2].span(), Span::from_id(11));
  EXPECT_EQ(out[2].stream()[0].span(), Span::from_id(11));
}

TEST(TokenBuilder, IntegersAreDecimalWithTheirSuffix) {
  TokenBuilder b;
  b.integer(UINT64_MAX).integer(0, "u8");
  EXPECT_EQ(exact_tokens(std::move(b).build()), "18446744073709551615 0u8");
}

TEST(TokenBuilder, StringLiteralsRoundTripThroughTheLexer) {
  const std::string values[] = {
      "",
      "plain text",
      "quote \" and \\ backslash \\\"",
      "line\nbreak\ttab\rreturn",
      std::string("nul\0inside", 10),
      "\x01\x1f\x7f controls",
      "{} and ' and `",
      "ünïcödé 日本語 😀",
      "ends with backslash \\",
  };
  for (const std::string& value : values) {
    TokenBuilder b;
    b.string(value);
    TokenStream built = std::move(b).build();
    // Through the printer and back: one literal, the same text, the value.
    LexResult relexed = lex_with_span(print_tokens(built), Span());
    ASSERT_TRUE(relexed.ok()) << value;
    const TokenStream& tokens = relexed.tokens();
    ASSERT_EQ(tokens.size(), 1u) << value;
    EXPECT_TRUE(tokens[0].is_literal());
    EXPECT_EQ(tokens[0].text(), built[0].text());
    syntax::Lit lit = syntax::classify_literal(tokens[0]);
    EXPECT_EQ(lit.kind, syntax::Lit::Kind::Str) << built[0].text();
    EXPECT_FALSE(lit.raw) << built[0].text();
    EXPECT_EQ(lit.suffix, "") << built[0].text();
    EXPECT_EQ(lit.value, value) << built[0].text();
  }
}

}  // namespace
}  // namespace kalmo
