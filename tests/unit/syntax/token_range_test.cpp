// Token ranges: what a recogniser keeps of what it read. A range prints
// back exactly its trees and outlives the cursor and the stream handle it
// was taken from.

#include <gtest/gtest.h>

#include <vector>

#include "support/syntax/parse_forms.h"
#include "support/syntax/queries.h"
#include "syntax/ty.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

TEST(TokenRangeTest, PrintsItsTreesWithTheirSpans) {
  TokenStream input = lex_ok("a b c d");
  TokenRange middle(input, 1, 3);
  ASSERT_EQ(middle.size(), 2u);
  EXPECT_EQ(middle[0].text(), "b");
  EXPECT_SAME_TREES(print_node(middle), TokenStream({input[1], input[2]}));
  EXPECT_SAME_TREES(middle.to_stream(), TokenStream({input[1], input[2]}));
  EXPECT_SAME_TREES(print_node(middle.drop_front(1)), TokenStream(input[2]));
  EXPECT_TRUE(middle.drop_front(5).empty());
  EXPECT_SAME_TREES(print_node(TokenRange::whole(input)), input);

  TokenRange empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_TRUE(print_node(empty).empty());
}

// The range holds the stream's shared trees: the stream it was read from
// may go away.
TEST(TokenRangeTest, OutlivesTheStreamHandleItWasReadFrom) {
  TokenRange ty;
  Vec<TokenTree> expected;
  {
    TokenStream input = lex_ok("Vec<u8> tail");
    expected.assign(input.begin(), input.begin() + 4);
    Cursor c(input);
    auto parsed = parse_type(c);
    ASSERT_TRUE(parsed.ok()) << error_message(parsed);
    ty = parsed.value();
  }
  EXPECT_SAME_TREES(print_node(ty), TokenStream(expected));
}

// A range taken inside a group covers that group's trees.
TEST(TokenRangeTest, InsideAGroup) {
  TokenStream input = lex_ok("(u8, [char; 4])");
  Cursor outer(input);
  Cursor inner = enter_group(outer);
  inner.advance(2);  // `u8` `,`
  auto ty = parse_type(inner);
  ASSERT_TRUE(ty.ok()) << error_message(ty);
  EXPECT_TRUE(inner.eof());
  ASSERT_EQ(ty->size(), 1u);
  EXPECT_TRUE(ty.value()[0].is_group(Delimiter::Bracket));
  EXPECT_EQ(ty.value()[0].span(), input[0].stream()[2].span());
}

}  // namespace
}  // namespace kalmo::syntax
