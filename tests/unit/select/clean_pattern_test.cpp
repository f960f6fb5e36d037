// select_priv_clean_pattern: binding-mode keywords removed at every depth,
// kept tokens keep their spans, unreadable input comes back as it is.

#include "select/clean_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "fragment_support.h"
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

TEST(CleanPattern, NestedKeptTokensKeepTheirSpans) {
  TokenStream input = lex_ok("Some((ref a, &mut b))");
  TokenStream output = clean_pattern_macro(input);
  ASSERT_TOKENS_EQ(output, "Some((a, &b))");
  EXPECT_SPAN_AT(output[0].span(), 1, 1);
  EXPECT_SPAN_AT(output[1].span(), 1, 5);  // the parentheses keep theirs
  const TokenTree* a = find_token(output, "a");
  const TokenTree* b = find_token(output, "b");
  const TokenTree* amp = find_token(output, "&");
  ASSERT_TRUE(a && b && amp);
  EXPECT_SPAN_AT(a->span(), 1, 11);
  EXPECT_SPAN_AT(amp->span(), 1, 14);
  EXPECT_SPAN_AT(b->span(), 1, 19);
}

// Only the groups that lose a tree are made again, with the delimiter and
// span of the original; every other tree is the input's own.
TEST(CleanPattern, GroupsWithoutBindingModesAreKeptAsTheyAre) {
  TokenStream input =
      lex_ok("(Some(ref a), [b, c], S { d: mut e }, m!(ref f))");
  TokenStream output = clean_pattern_macro(input);
  ASSERT_TOKENS_EQ(output, "(Some(a), [b, c], S { d: e }, m!(ref f))");
  ASSERT_EQ(output.size(), 1u);
  EXPECT_TRUE(output[0].is_group(Delimiter::Parenthesis));
  EXPECT_EQ(output[0].span(), input[0].span());
  const TokenStream& in = input[0].stream();
  const TokenStream& out = output[0].stream();
  ASSERT_EQ(out.size(), in.size());
  struct Group {
    size_t index;
    bool kept;
  };
  for (Group g :
       {Group{1, false}, Group{3, true}, Group{6, false}, Group{10, true}}) {
    ASSERT_TRUE(out[g.index].is_group()) << g.index;
    EXPECT_EQ(out[g.index].delimiter(), in[g.index].delimiter()) << g.index;
    EXPECT_EQ(out[g.index].span(), in[g.index].span()) << g.index;
    EXPECT_EQ(out[g.index].stream().trees().data() ==
                  in[g.index].stream().trees().data(),
              g.kept)
        << g.index;
  }

  // A pattern with nothing to remove comes back as the same stream.
  TokenStream clean = lex_ok("(a, Some([b, ..]), S { c, d: 0..=9 })");
  EXPECT_EQ(clean_pattern_macro(clean).trees().data(), clean.trees().data());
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
      // Binding modes found before the pattern fails do not matter.
      "(ref a, mut b, ..=)",
      "S { ref a, mut b @ c }",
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

// A range bound that a macro passes as a `$e:literal` or `$e:expr` fragment
// arrives in an invisible group; the range is read through it, so the
// binding modes before it go as they do with the bound written out.
TEST(CleanPattern, ReadsRangeBoundsInInvisibleGroups) {
  const Fragments fragments = {{"lit", "9"},        {"neg", "-3"},
                               {"path", "u8::MAX"}, {"fwd", "$lit"},
                               {"sum", "1 + 2"},    {"pat", "Some(ref y)"},
                               {"clean", "Some(y)"}};
  const Case cases[] = {
      {"ref x @ 0..=$lit", "x @ 0..=$lit"},
      {"ref mut x @ $lit..", "x @ $lit.."},
      {"ref x @ $neg..=$lit", "x @ $neg..=$lit"},
      {"mut x @ $lit..$path", "x @ $lit..$path"},
      {"Some(ref x @ ..=$fwd)", "Some(x @ ..=$fwd)"},
      {"(ref a @ $neg...$lit, mut b @ ..$lit)",
       "(a @ $neg...$lit, b @ ..$lit)"},
      {"ref x @ $lit", "x @ $lit"},
      {"ref x @ $pat", "x @ $clean"},
  };
  for (const Case& c : cases) {
    TokenStream output = clean_pattern_macro(substitute(c.input, fragments));
    EXPECT_TOKENS_EQ(output, substitute(c.expected, fragments))
        << "input: " << c.input;
  }
  // A fragment that is no range bound does not make a range.
  for (const char* source : {"ref x @ 0..=$sum", "ref x @ $pat..=5",
                             "ref x @ $sum..", "ref x @ 0..$pat"}) {
    TokenStream input = substitute(source, fragments);
    EXPECT_EQ(clean_pattern_macro(input).trees().data(), input.trees().data())
        << source;
  }
}

TEST(CleanPattern, ServesTheMacroTableEntry) {
  Optional<MacroId> id = find_macro("select_priv_clean_pattern");
  ASSERT_TRUE(id.has_value());
  Expansion expansion =
      expand_macro(*id, TokenStream(), lex_ok("Some(ref mut v)"));
  ASSERT_FALSE(expansion.aborted());
  EXPECT_TOKENS_EQ(expansion.tokens(), "Some(v)");
}

}  // namespace
}  // namespace kalmo::select
