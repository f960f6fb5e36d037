// Visibility.

#include "syntax/vis.h"

#include <gtest/gtest.h>

#include "fragment_support.h"
#include "support/syntax/queries.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

using Kind = Visibility::Kind;

TEST(VisibilityTest, EveryForm) {
  struct Case {
    const char* src;
    Kind kind;
    size_t consumed;   // trees taken from the input
    const char* path;  // the restriction's last segment, or nullptr
  };
  const Case cases[] = {
      {"fn", Kind::Inherited, 0, nullptr},
      {"", Kind::Inherited, 0, nullptr},
      {"pub fn", Kind::Public, 1, nullptr},
      {"pub(crate) fn", Kind::Restricted, 2, "crate"},
      {"pub(self) fn", Kind::Restricted, 2, "self"},
      {"pub(super) fn", Kind::Restricted, 2, "super"},
      {"pub(in crate::a::b) fn", Kind::Restricted, 2, "b"},
      {"pub(in super) fn", Kind::Restricted, 2, "super"},
      // Not a restriction: `pub` alone, the group left unread.
      {"pub (u8)", Kind::Public, 1, nullptr},
      {"pub (crate::T)", Kind::Public, 1, nullptr},
      {"pub ()", Kind::Public, 1, nullptr},
      {"pub [crate]", Kind::Public, 1, nullptr},
      {"pub(in) fn", Kind::Public, 1, nullptr},
      {"r#pub", Kind::Inherited, 0, nullptr},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    Cursor cursor(input);
    auto vis = parse_visibility(cursor);
    ASSERT_TRUE(vis.ok()) << c.src << ": " << error_message(vis);
    EXPECT_EQ(vis->kind, c.kind) << c.src;
    EXPECT_EQ(cursor.position(), c.consumed) << c.src;
    if (c.path) {
      ASSERT_TRUE(vis->path.has_value()) << c.src;
      EXPECT_EQ(vis->path->segments.back().ident.text(), c.path) << c.src;
    } else {
      EXPECT_FALSE(vis->path.has_value()) << c.src;
    }
    Vec<TokenTree> taken(input.begin(), input.begin() + c.consumed);
    EXPECT_SAME_TREES(print_node(vis.value()), TokenStream(taken));
  }
}

TEST(VisibilityTest, MalformedRestrictionIsAnError) {
  TokenStream extra = lex_ok("pub(in a b) fn");
  Cursor c(extra);
  auto vis = parse_visibility(c);
  EXPECT_EQ(error_message(vis), "expected `)`");
  EXPECT_EQ(error_span(vis), find_token(extra, "b")->span());

  TokenStream end = lex_ok("pub(in a::) fn");
  Cursor c2(end);
  auto at_end = parse_visibility(c2);
  EXPECT_EQ(error_message(at_end),
            "unexpected end of input, expected identifier");
  // Running out inside the group is reported at the group.
  EXPECT_EQ(error_span(at_end), end[1].span());
}

// `$vis:vis` hands the visibility over in an invisible group, an empty one
// for no visibility; the group is read through and prints as it came.
TEST(VisibilityTest, SubstitutedVisibilityInItsInvisibleGroup) {
  struct Case {
    const char* vis;  // the fragment
    Kind kind;
    const char* path;  // the restriction's last segment, or nullptr
  };
  const Case cases[] = {
      {"", Kind::Inherited, nullptr},
      {"pub", Kind::Public, nullptr},
      {"pub(crate)", Kind::Restricted, "crate"},
      {"pub(in self::a)", Kind::Restricted, "a"},
      // Handed on by a second macro: a group in a group.
      {"$inner", Kind::Restricted, "super"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vis);
    TokenStream input =
        substitute("$vis fn", {{"vis", c.vis}, {"inner", "pub(super)"}});
    Cursor cursor(input);
    auto vis = parse_visibility(cursor);
    ASSERT_TRUE(vis.ok()) << error_message(vis);
    EXPECT_EQ(vis->kind, c.kind);
    EXPECT_TRUE(cursor.peek_keyword("fn"));
    if (c.path) {
      ASSERT_TRUE(vis->path.has_value());
      EXPECT_EQ(vis->path->segments.back().ident.text(), c.path);
    }
    EXPECT_SAME_TREES(print_node(vis.value()), TokenStream(input[0]));
  }
}

// An invisible group that is not a whole visibility (a `$item:item`, a
// `$t:ty`) is not read.
TEST(VisibilityTest, OtherInvisibleGroupsStayUnread) {
  for (const char* fragment : {"async fn f() {}", "pub fn f() {}", "u8"}) {
    SCOPED_TRACE(fragment);
    TokenStream input = substitute("$x", {{"x", fragment}});
    Cursor cursor(input);
    auto vis = parse_visibility(cursor);
    ASSERT_TRUE(vis.ok()) << error_message(vis);
    EXPECT_TRUE(is_inherited(vis.value()));
    EXPECT_EQ(cursor.position(), 0u);
    EXPECT_TRUE(print_node(vis.value()).empty());
  }
}

}  // namespace
}  // namespace kalmo::syntax
