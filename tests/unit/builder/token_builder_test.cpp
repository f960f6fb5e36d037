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
      "\u202Ex and \u2066isolated\u2069 \u00AD\u0085\U000E0041",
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

// What would not show as itself is written as an escape, as
// `char::escape_debug` writes it: a text direction control or other
// invisible character left raw in a literal's source makes the compiler
// warn (and deny) at the generated code.
TEST(TokenBuilder, StringLiteralsEscapeWhatWouldNotShowAsItself) {
  struct Case {
    const char* value;
    const char* source;
  };
  const Case cases[] = {
      {.value = "\u202Ex", .source = "\"\\u{202e}x\""},
      {.value = "a\u2066b\u2069", .source = "\"a\\u{2066}b\\u{2069}\""},
      {.value = "\u200F\u061C", .source = "\"\\u{200f}\\u{61c}\""},
      {.value = "soft\u00ADhyphen", .source = "\"soft\\u{ad}hyphen\""},
      {.value = "\u0085 \u00A0 \u3000",
       .source = "\"\\u{85} \\u{a0} \\u{3000}\""},
      {.value = "\u2028\uFEFF", .source = "\"\\u{2028}\\u{feff}\""},
      {.value = "tag\U000E0001\U000E007F",
       .source = "\"tag\\u{e0001}\\u{e007f}\""},
      // Their neighbours, and everything else that prints, stay as written.
      {.value = "\u00AE\u2027\u2030\u2070\u00E9\U0001F600",
       .source = "\"\u00AE\u2027\u2030\u2070\u00E9\U0001F600\""},
      {.value = "\x01\x7f\t\"", .source = "\"\\x01\\x7f\\t\\\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(std::string(quote_string_literal(c.value)), c.source);
  }
  // Bytes that are no UTF-8 sequence pass through as they were.
  EXPECT_EQ(std::string(quote_string_literal("\xe2\x80")), "\"\xe2\x80\"");
}

}  // namespace
}  // namespace kalmo
