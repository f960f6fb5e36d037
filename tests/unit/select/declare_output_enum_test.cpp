/*
 * Checks the macro that turns a group of select branches into an enum with one variant per tree,
 * plus a `Disabled` variant and a `Mask` integer alias. The tests reach it through `declare`, then
 * compare the dumped text of the result or its abort message. Spans are left out of that text, so
 * `all_at_call_site` checks them separately. For larger counts, `branches` builds the input
 * directly from token trees and `expected_output` writes the matching text.
 */
#include "select/declare_output_enum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_compiler.h"
#include "lib/macro_table.h"
#include "test_support.h"

namespace kalmo {
namespace {

using testing::dump;

// The macro as the compiler reaches it: through the table.
Expansion declare(TokenStream input) {
  return expand_macro(MacroId::SelectPrivDeclareOutputEnum, TokenStream(),
                      std::move(input));
}

std::string expanded(TokenStream input) {
  Expansion result = declare(std::move(input));
  // An abort becomes ordinary text, so a comparison that expected tokens fails with the abort
  // message in view.
  if (result.aborted()) return "abort: " + std::string(result.abort_message());
  return dump(result.tokens());
}

// Whether every token and group of `stream` is at the call site.
bool all_at_call_site(const TokenStream& stream) {
  // An explicit stack replaces recursion, and the visiting order does not matter. The pointers
  // refer to streams held inside `stream`, which must outlive the loop.
  std::vector<const TokenStream*> pending{&stream};
  while (!pending.empty()) {
    const TokenStream* next = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *next) {
      if (!tree.span().is_call_site()) return false;
      if (tree.is_group()) pending.push_back(&tree.stream());
    }
  }
  return true;
}

TEST(DeclareOutputEnum, ExactTokensForSmallBranchCounts) {
  struct Case {
    const char* input;
    const char* output;
  };
  // Names come from a tree's position, not its text: `(x)` gives `_0`, and no `x` reaches the
  // output.
  const Case cases[] = {
      {"()",
       "pub ( super ) enum Out < > { Disabled , } "
       "pub ( super ) type Mask = u8 ;"},
      {"(x)",
       "pub ( super ) enum Out < _0 > { _0 ( _0 ) , Disabled , } "
       "pub ( super ) type Mask = u8 ;"},
      {"(_ _ _)",
       "pub ( super ) enum Out < _0 , _1 , _2 > "
       "{ _0 ( _0 ) , _1 ( _1 ) , _2 ( _2 ) , Disabled , } "
       "pub ( super ) type Mask = u8 ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Expansion result = declare(lex_ok(c.input));
    ASSERT_FALSE(result.aborted()) << result.abort_message();
    // The dump marks joint punctuation with `~`: there must be none.
    EXPECT_EQ(dump(result.tokens()), c.output);
    EXPECT_TRUE(all_at_call_site(result.tokens()));
  }
}

// `count` trees of assorted kinds, so that only their number matters.
TokenStream branches(size_t count, Delimiter delimiter = Delimiter::Bracket) {
  Vec<TokenTree> trees;
  for (size_t i = 0; i < count; ++i) {
    // Ids start at 1, so a tree copied from the input would not carry the call-site span.
    Span span = Span::from_id(static_cast<uint32_t>(i + 1));
    switch (i % 4) {
      case 0:
        trees.push_back(TokenTree::ident("_", span));
        break;
      case 1:
        trees.push_back(TokenTree::punct('+', Spacing::Joint, span));
        break;
      case 2:
        trees.push_back(TokenTree::literal("1", span));
        break;
      default:
        // A group of two trees still counts as one branch. With a count of 8 there are two such
        // groups, and counting their contents instead would give 10 and a wider mask.
        trees.push_back(
            TokenTree::group(Delimiter::Parenthesis,
                             TokenStream({TokenTree::ident("a", span),
                                          TokenTree::ident("b", span)}),
                             span));
    }
  }
  return TokenStream(TokenTree::group(delimiter, TokenStream(std::move(trees)),
                                      Span::from_id(1000)));
}

std::string expected_output(size_t count, const char* mask) {
  std::string params, variants;
  for (size_t i = 0; i < count; ++i) {
    std::string name = "_" + std::to_string(i);
    // Parameters are separated by commas, while each variant ends with one. A count of 2 gives `<
    // _0 , _1 >` and `_0 ( _0 ) , _1 ( _1 ) ,`; a count of 0 leaves `< >`.
    params += (i == 0 ? " " : " , ") + name;
    variants += " " + name + " ( " + name + " ) ,";
  }
  return "pub ( super ) enum Out <" + params + " > {" + variants +
         " Disabled , } pub ( super ) type Mask = " + mask + " ;";
}

TEST(DeclareOutputEnum, BranchCountsAndMaskTypes) {
  struct Case {
    size_t count;
    const char* mask;
  };
  // The counts sit on both sides of each change of width: 8 gives `u8` and 9 gives `u16`.
  // `Disabled` takes no part in the choice, or 8 would already need `u16`.
  const Case cases[] = {{0, "u8"},   {1, "u8"},   {3, "u8"},   {8, "u8"},
                        {9, "u16"},  {16, "u16"}, {17, "u32"}, {32, "u32"},
                        {33, "u64"}, {64, "u64"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Expansion result = declare(branches(c.count));
    ASSERT_FALSE(result.aborted()) << result.abort_message();
    EXPECT_EQ(dump(result.tokens()), expected_output(c.count, c.mask));
    EXPECT_TRUE(all_at_call_site(result.tokens()));
  }
}

TEST(DeclareOutputEnum, OnlyTheFirstGroupsOwnTreesCount) {
  const std::string three = expected_output(3, "u8");
  for (const char* input :
       {"(() () ())", "({a b} [c d e] (f (g h)))", "[(x) y ;]",
        "(_ _ _) extra tokens (a b c d e f g h i j)", "(_ _ _) (_)"}) {
    EXPECT_EQ(expanded(lex_ok(input)), three) << input;
  }
  // The outermost group holds a single tree, the next group, so the result has one variant rather
  // than three.
  EXPECT_EQ(expanded(lex_ok("((((((x y z))))))")), expected_output(1, "u8"));
}

TEST(DeclareOutputEnum, AnyDelimiter) {
  // `Delimiter::None` has no source spelling, so these groups are built rather than lexed.
  for (Delimiter delimiter : {Delimiter::Parenthesis, Delimiter::Brace,
                              Delimiter::Bracket, Delimiter::None}) {
    EXPECT_EQ(expanded(branches(5, delimiter)), expected_output(5, "u8"))
        << static_cast<int>(delimiter);
  }
}

TEST(DeclareOutputEnum, MalformedInputAborts) {
  struct Case {
    TokenStream input;
    const char* message;
  };
  // 65 is the first count past the limit. In the inputs that start with another token, the group
  // that follows is not searched for.
  const Case cases[] = {
      {branches(65), "up to 64 branches supported"},
      {branches(200), "up to 64 branches supported"},
      {TokenStream(), "unexpected macro input"},
      {lex_ok("x (a b)"), "unexpected macro input"},
      {lex_ok("3 (a b)"), "unexpected macro input"},
      {lex_ok("\"text\""), "unexpected macro input"},
      {lex_ok("; (a b)"), "unexpected macro input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.input));
    Expansion result = declare(c.input);
    ASSERT_TRUE(result.aborted());
    EXPECT_EQ(result.abort_message(), c.message);
    EXPECT_TRUE(result.tokens().empty());
  }
}

TEST(DeclareOutputEnum, DeeplyNestedBranchIsNotWalked) {
  // The outermost group holds one tree, so one variant is expected however deep the rest goes. The
  // dumped output is shallow, so dumping it does not descend the nest either.
  Expansion result = declare(testing::nested_parens(
      100'000, TokenStream(TokenTree::ident("x", Span::call_site()))));
  ASSERT_FALSE(result.aborted());
  EXPECT_EQ(dump(result.tokens()), expected_output(1, "u8"));
}

}  // namespace
}  // namespace kalmo
