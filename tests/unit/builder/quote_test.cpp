/*
 * Tests quote, which turns a template string into tokens and fills its $name holes from a list of
 * named streams. The cases cover spans, spacing around holes, nesting depth and rejected
 * templates. One test also runs quote_with_lexer on the same input and requires equal tokens and
 * spans, so a change to one reader must be matched in the other. How a rejected template shows
 * itself depends on NDEBUG, which picks between the last two tests.
 */
#include "builder/quote.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/builder/quote_lexed.h"
#include "support/builder/template_lexer.h"
#include "test_support.h"

namespace kalmo {
namespace {

// Marks tokens that come from template text. The interpolated streams carry other spans, so a span
// comparison shows where a token came from.
constexpr Span kTemplateSpan = Span::from_id(900001);

TEST(Quote, TemplateTokensGetTheSpanHolesKeepTheirs) {
  TokenStream body = lex_ok("{ run().await }");
  TokenStream out =
      quote(kTemplateSpan, "let body = async $body;", {{"body", body}});
  EXPECT_EQ(exact_tokens(out), "let body = async { run ( ) . await } ;");
  ASSERT_EQ(out.size(), 6u);
  // The six trees are let, body, =, async, the group and the semicolon. Index 4 is left out
  // because the hole filled it.
  for (size_t i : {0, 1, 2, 3, 5}) EXPECT_EQ(out[i].span(), kTemplateSpan);
  EXPECT_EQ(out[4].span(), span_at(1, 1));  // the interpolated group
  EXPECT_EQ(out[4].stream()[0].span(), span_at(1, 3));
  // Interpolation reuses the trees, it does not copy their contents.
  EXPECT_EQ(out[4].stream().trees().data(), body[0].stream().trees().data());
}

TEST(Quote, HolesInsideGroupsAndRepeatedHoles) {
  TokenStream a = lex_ok("x + 1");
  // The hole a is used twice, so its tokens must still be there for the second use. The empty
  // stream for b leaves an empty brace group, not an error.
  TokenStream out = quote(kTemplateSpan, "f([$a, ($a)], { $b })",
                          {{"a", a}, {"b", TokenStream()}});
  EXPECT_EQ(exact_tokens(out), "f ( [ x + 1 , ( x + 1 ) ] , { } )");
  const TokenTree& paren = out[1];
  EXPECT_EQ(paren.span(), kTemplateSpan);
  const TokenTree& bracket = paren.stream()[0];
  EXPECT_EQ(bracket.span(), kTemplateSpan);
  EXPECT_EQ(bracket.stream()[0].span(), span_at(1, 1));              // x
  EXPECT_EQ(bracket.stream()[3].span(), kTemplateSpan);              // ,
  EXPECT_EQ(bracket.stream()[4].stream()[2].span(), span_at(1, 5));  // 1
}

TEST(Quote, PunctuationBeforeAHoleJoinsOnlyPunctuation) {
  TokenStream krate = TokenStream(TokenTree::ident("kalmo", Span()));
  // A tilde in the expected text marks a joint punct. The second colon stays alone here because
  // the hole begins with an identifier.
  EXPECT_EQ(exact_tokens(quote(kTemplateSpan, "::$krate::runtime::Builder",
                               {{"krate", krate}})),
            ":~ : kalmo :~ : runtime :~ : Builder");
  TokenStream gt(TokenTree::punct('>', Spacing::Alone, Span()));
  // Here the hole begins with a punct, so the = before it becomes joint.
  EXPECT_EQ(exact_tokens(quote(kTemplateSpan, "a =$gt b", {{"gt", gt}})),
            "a =~ > b");
  // An empty hole adds nothing to join with, and the next token is the identifier b, so the second
  // colon stays alone.
  EXPECT_EQ(exact_tokens(
                quote(kTemplateSpan, "a::$none b", {{"none", TokenStream()}})),
            "a :~ : b");
}

// Every span in prefix order.
std::vector<uint32_t> spans_of(const TokenStream& stream) {
  std::vector<uint32_t> spans;
  // An explicit stack replaces recursion: each entry is a stream and the index of its next tree.
  std::vector<std::pair<const TokenStream*, size_t>> work{{&stream, 0}};
  while (!work.empty()) {
    auto& [level, index] = work.back();
    if (index == level->size()) {
      work.pop_back();
      continue;
    }
    // The index must advance before the push_back below, which can reallocate work and leave level
    // and index dangling.
    const TokenTree& tree = (*level)[index++];
    spans.push_back(tree.span().id());
    if (tree.is_group()) work.push_back({&tree.stream(), 0});
  }
  return spans;
}

TEST(Quote, OnePassReadingAgreesWithTheLexer) {
  // The ids 7, 8 and 9 differ from each other and from the template span, so a token taken from
  // the wrong hole shows up in spans_of even if its text matches.
  const TokenStream p(TokenTree::punct('>', Spacing::Alone, Span::from_id(7)));
  const TokenStream i(TokenTree::ident("x", Span::from_id(8)));
  const TokenStream g(
      TokenTree::group(Delimiter::Parenthesis, i, Span::from_id(9)));
  const char* templates[] = {
      // As the entry-point expansion writes them.
      "$i::runtime::Builder::new_multi_thread()",
      "$p.worker_threads($i)",
      "let body = async $g;",
      ("let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = "
       "$i>> = body;"),
      "#[allow(clippy::expect_used, clippy::needless_return)] { return $i; }",
      "#[cfg(not(all()))] { panic!(\"fell through checks\") }",
      ".expect(\"Failed building the Runtime\").block_on($e)",
      "pub(super) type Mask = u64; 16usize 0x1F 1_000",
      // Spacing next to holes, with and without a space before them.
      "&$p &$i &$e & $p =$e ::$i $$i $ $ ( $i ),* $",
      "a<b>>=c->d..=e::<f>() || !g",
  };
  for (const char* t : templates) {
    SCOPED_TRACE(t);
    TokenStream fast =
        quote(kTemplateSpan, t, {{"p", p}, {"i", i}, {"g", g}, {"e", {}}});
    Optional<TokenStream> lexed = quote_with_lexer(
        kTemplateSpan, t, {{"p", p}, {"i", i}, {"g", g}, {"e", {}}});
    // Stops before the dereferences below if the lexer path gave no result.
    ASSERT_TRUE(lexed);
    EXPECT_EQ(exact_tokens(fast), exact_tokens(*lexed));
    EXPECT_EQ(spans_of(fast), spans_of(*lexed));
  }
}

TEST(Quote, DollarWithoutANameStays) {
  // Only $x names a hole. A $ followed by a parenthesis, or at the end of the template, is kept as
  // a plain token.
  TokenStream x = lex_ok("y");
  EXPECT_EQ(exact_tokens(quote(kTemplateSpan, "$( $x ),* $", {{"x", x}})),
            "$ ( y ) ,~ * $");
}

// An unknown hole, unbalanced delimiters, and forms outside the plain style
// of generated code.
const char* const kBadTemplates[] = {
    "f($missing)",
    "f(",
    "\"open",
    "f)",
    "&'a $present",
    "x // comment\n y",
    "/* c */ z",
    "1.5 + 1..2",
    "r#type",
    "b\"x\"",
    "\"a\\nb\"",
    "\"suffixed\"s",
    // One group deeper than a template may nest.
    "(((((((((((((((((x)))))))))))))))))",
};

TEST(Quote, TemplatesNestGroupsSixteenDeep) {
  const TokenStream out =
      quote(kTemplateSpan, "((((((((((((((((x))))))))))))))))");
  // Follows the first tree of each group down to the x, counting one level per group. This relies
  // on no group in the template being empty.
  const TokenTree* tree = &out[0];
  size_t depth = 0;
  while (tree->is_group()) {
    ++depth;
    tree = &tree->stream()[0];
  }
  EXPECT_EQ(depth, kMaxTemplateDepth);
  EXPECT_TRUE(tree->is_keyword("x"));
}

#ifdef NDEBUG
// In NDEBUG builds a bad template yields tokens holding compile_error, and the first of them
// carries the template span.
TEST(Quote, BadTemplatesGiveACompileError) {
  for (const char* bad : kBadTemplates) {
    TokenStream out = quote(kTemplateSpan, bad, {{"present", TokenStream()}});
    EXPECT_NE(find_token(out, "compile_error"), nullptr) << bad;
    EXPECT_EQ(out[0].span(), kTemplateSpan);
  }
}
#else
// Without NDEBUG the same templates must end the process with a matching message. EXPECT_DEATH
// runs the call in a child process, so the loop can go on to the next template.
TEST(QuoteDeathTest, BadTemplatesAssert) {
  for (const char* bad : kBadTemplates) {
    EXPECT_DEATH(quote(kTemplateSpan, bad, {{"present", {}}}),
                 "bad quote template")
        << bad;
  }
}
#endif

}  // namespace
}  // namespace kalmo
