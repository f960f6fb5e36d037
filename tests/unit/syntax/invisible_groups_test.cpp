// Stepping through invisible groups: a fragment reaches a macro in one
// invisible group per macro that handed it on, and every reader steps
// through exactly the groups that hold nothing else.

#include "syntax/invisible_groups.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kalmo::syntax {
namespace {

// `contents` in `depth` invisible groups.
TokenTree wrapped(const TokenStream& contents, int depth) {
  TokenTree tree =
      TokenTree::group(Delimiter::None, contents, Span::call_site());
  for (int i = 1; i < depth; ++i) {
    tree =
        TokenTree::group(Delimiter::None, TokenStream(tree), Span::call_site());
  }
  return tree;
}

TEST(InvisibleGroups, StepThroughGroupsThatHoldOneTree) {
  const TokenStream one = lex_ok("a");
  const TokenStream two = lex_ok("a b");
  struct Case {
    const char* name;
    TokenTree tree;
    // What the groups hold, and the tree they stand for (nullptr: the
    // innermost group itself; the tree itself when it is no group).
    const TokenStream* contents;
    const TokenTree* sole;
  };
  const Case cases[] = {
      {"a tree outside any group", one[0], nullptr, nullptr},
      {"one group", wrapped(one, 1), &one, &one[0]},
      {"three groups", wrapped(one, 3), &one, &one[0]},
      {"two trees in two groups", wrapped(two, 2), &two, nullptr},
      {"an empty group", wrapped(TokenStream(), 2), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const TokenTree* through = through_invisible_groups(&c.tree);
    const TokenStream* contents = fragment_contents(&c.tree);
    if (!c.tree.is_group()) {
      EXPECT_EQ(through, &c.tree) << c.name;
    } else if (c.sole) {
      EXPECT_EQ(through, c.sole) << c.name;
    } else {
      // The innermost group: an invisible group that holds its contents.
      ASSERT_TRUE(through->is_group(Delimiter::None)) << c.name;
      EXPECT_FALSE(sole_invisible_group(through->stream())) << c.name;
    }
    if (c.contents) {
      ASSERT_NE(contents, nullptr) << c.name;
      EXPECT_EQ(contents->trees().data(), c.contents->trees().data()) << c.name;
    } else if (c.tree.is_group()) {
      ASSERT_NE(contents, nullptr) << c.name;
      EXPECT_TRUE(contents->empty()) << c.name;
    } else {
      EXPECT_EQ(contents, nullptr) << c.name;
    }
  }
  EXPECT_EQ(through_invisible_groups(static_cast<const TokenTree*>(nullptr)),
            nullptr);
  EXPECT_EQ(fragment_contents(nullptr), nullptr);
}

TEST(InvisibleGroups, StreamsAndHoldersAreReadInside) {
  const TokenStream item = lex_ok("fn f() {}");
  const TokenStream forwarded(wrapped(item, 2));
  EXPECT_EQ(through_invisible_groups(forwarded).trees().data(),
            item.trees().data());
  // A stream of more than one tree is read as it is.
  const TokenStream mixed({wrapped(item, 1), lex_ok("x")[0]});
  EXPECT_EQ(through_invisible_groups(mixed).trees().data(),
            mixed.trees().data());

  // `#[$m]`: the bracket's contents are those of the innermost group.
  const TokenStream meta = lex_ok("inline");
  const TokenTree bracket = TokenTree::group(
      Delimiter::Bracket, TokenStream(wrapped(meta, 2)), Span::call_site());
  const TokenTree& holder = innermost_holder(bracket);
  EXPECT_TRUE(holder.is_group(Delimiter::None));
  EXPECT_EQ(holder.stream().trees().data(), meta.trees().data());
  const TokenTree plain_bracket =
      TokenTree::group(Delimiter::Bracket, meta, Span::call_site());
  EXPECT_EQ(&innermost_holder(plain_bracket), &plain_bracket);
}

}  // namespace
}  // namespace kalmo::syntax
