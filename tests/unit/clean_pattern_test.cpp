// select_priv_clean_pattern: binding-mode keywords removed at every depth,
// kept tokens keep their spans, unreadable input comes back as it is.

#include "select/clean_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/macro_table.h"
#include "test_support.h"

namespace kalmo::select {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

TEST(CleanPattern, RemovesBindingModesAtEveryDepth) {
  const Case cases[] = {
      {"ref x", "x"},
      {"mut x", "x"},
      {"ref mut x", "x"},
      {"Some(ref mut v)", "Some(v)"},
      {"Ok(mut n)", "Ok(n)"},
      {"&mut x", "&x"},
      {"&(ref a, mut b)", "&(a, b)"},
      {"(mut a, ref b)", "(a, b)"},
      {"[mut first, ref rest @ ..]", "[first, rest @ ..]"},
      {"Point { mut x, y: ref mut z, .. }", "Point { x, y: z, .. }"},
      {"ref whole @ Some(ref inner)", "whole @ Some(inner)"},
      {"Some(Ok(ref v) | Err(ref v))", "Some(Ok(v) | Err(v))"},
      // Parenthesised patterns are entered like every other pattern that
      // holds a sub-pattern.
      {"(ref x)", "(x)"},
      {"((mut a), (ref b,))", "((a), (b,))"},
      // `&&` is two reference patterns; `mut` after the inner one goes.
      {"&&mut x", "&&x"},
      {"&mut &mut ref mut x", "& &x"},
      // The unstable `mut ref` order is cleaned too.
      {"mut ref mut x", "x"},
      {"S::<u8>(ref a, .., mut b,)", "S::<u8>(a, .., b,)"},
      {"<T as Tr>::V { #[cfg(x)] ref a, 0: mut b }",
       "<T as Tr>::V { #[cfg(x)] a, 0: b }"},
      {"box ref x", "box x"},
      // Pinned bindings and references.
      {"Some(ref pin mut x)", "Some(x)"},
      {"(ref pin const a, &pin mut b)", "(a, &b)"},
      {"Some((| ref a | mut b))", "Some((| a | b))"},
      // Nothing to remove.
      {"_", "_"},
      {"..=5", "..=5"},
      {"None", "None"},
      {"-1", "-1"},
      {"\"s\"", "\"s\""},
      {"m!(ref x)", "m!(ref x)"},
      {"Some(0..=9)", "Some(0..=9)"},
      {"r#mut", "r#mut"},
  };
  for (const Case& c : cases) {
    TokenStream output = clean_pattern_macro(lex_ok(c.input));
    EXPECT_TOKENS_EQ(output, c.expected) << "input: " << c.input;
  }
}

TEST(CleanPattern, KeptTokensKeepTheirSpans) {
  TokenStream input = lex_ok("Point { x: ref mut v, mut w, .. }");
  TokenStream output = clean_pattern_macro(input);
  ASSERT_TOKENS_EQ(output, "Point { x: v, w, .. }");
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[0].span(), input[0].span());
  EXPECT_EQ(output[1].span(), input[1].span());  // the braces
  struct Kept {
    const char* text;
    uint32_t column;
  };
  for (Kept kept : {Kept{"x", 9}, Kept{":", 10}, Kept{"v", 20}, Kept{",", 21},
                    Kept{"w", 27}, Kept{".", 30}}) {
    const TokenTree* t = find_token(output, kept.text);
    ASSERT_NE(t, nullptr) << kept.text;
    EXPECT_SPAN_AT(t->span(), 1, kept.column) << kept.text;
  }
  EXPECT_EQ(find_token(output, "ref"), nullptr);
  EXPECT_EQ(find_token(output, "mut"), nullptr);
}

TEST(CleanPattern, UnreadableInputComesBackAsItIs) {
  const char* inputs[] = {
      // A top-level alternative or a leading `|` is not one pattern.
      "Ok(ref v) | Err(ref v)",
      "| ref x",
      // Tokens left over after the pattern.
      "ref x = fut",
      "ref x,",
      // Not a pattern at all.
      "ref",
      "mut self",
      "&0..=5",
      "const { ref x }",
  };
  for (const char* source : inputs) {
    TokenStream input = lex_ok(source);
    TokenStream output = clean_pattern_macro(input);
    // The very same stream, so the bridge hands it back by reference.
    EXPECT_EQ(output.trees().data(), input.trees().data()) << source;
  }
  TokenStream empty;
  EXPECT_TRUE(clean_pattern_macro(empty).empty());
}

TEST(CleanPattern, DeeplyNestedInputComesBackUnchanged) {
  constexpr int kDepth = 100000;
  std::string source;
  for (int i = 0; i < kDepth; ++i) source += "Some((ref a, ";
  source += "mut x";
  for (int i = 0; i < kDepth; ++i) source += "))";
  TokenStream input = lex_ok(source);
  TokenStream output = clean_pattern_macro(input);
  EXPECT_EQ(output.trees().data(), input.trees().data());

  // Nesting within the parser's limit is cleaned at every level.
  std::string nested, expected;
  for (int i = 0; i < 25; ++i) {
    nested += "Some((ref a" + std::to_string(i) + ", ";
    expected += "Some((a" + std::to_string(i) + ", ";
  }
  nested += "mut x";
  expected += "x";
  for (int i = 0; i < 25; ++i) {
    nested += "))";
    expected += "))";
  }
  EXPECT_TOKENS_EQ(clean_pattern_macro(lex_ok(nested)), expected.c_str());
}

// `select!` hands its branch pattern over as a `$p:pat` substitution, which
// arrives in an invisible group: the pattern inside is cleaned in place.
TEST(CleanPattern, CleansInsideAnInvisibleGroup) {
  TokenStream inner = lex_ok("(mut a, Some(ref b))");
  TokenTree group = TokenTree::group(Delimiter::None, inner, inner[0].span());
  TokenStream output = clean_pattern_macro(TokenStream(group));
  ASSERT_EQ(output.size(), 1u);
  ASSERT_TRUE(output[0].is_group(Delimiter::None));
  EXPECT_EQ(output[0].span(), group.span());
  EXPECT_TOKENS_EQ(output[0].stream(), "(a, Some(b))");

  // An invisible group with something else inside comes back as it is:
  // the same group tree.
  TokenStream junk(TokenTree::group(Delimiter::None, lex_ok("ref x = y"),
                                    Span::call_site()));
  TokenStream kept = clean_pattern_macro(junk);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].stream().trees().data(), junk[0].stream().trees().data());
}

TEST(CleanPattern, ServesTheMacroTableEntry) {
  std::optional<MacroId> id = find_macro("select_priv_clean_pattern");
  ASSERT_TRUE(id.has_value());
  Expansion expansion =
      expand_macro(*id, TokenStream(), lex_ok("Some(ref mut v)"));
  ASSERT_FALSE(expansion.aborted());
  EXPECT_TOKENS_EQ(expansion.tokens(), "Some(v)");
}

}  // namespace
}  // namespace kalmo::select
