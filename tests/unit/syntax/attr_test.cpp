// Attributes and the attribute argument list.

#include "syntax/attr.h"

#include <gtest/gtest.h>

#include "fragment_support.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

using MetaKind = AttrArg::Kind;

// The four attributes cover the three forms of the meta item: a path alone, a path with a
// delimited list, and a path with `=` and a value.
TEST(AttributeTest, OuterAttributesAndTheirMeta) {
  TokenStream input =
      lex_ok("#[test] #[inline(always)] #[doc = \"text\"] #[a::b::c] fn");
  Cursor c(input);
  auto attrs = parse_outer_attrs(c);
  ASSERT_TRUE(attrs.ok()) << error_message(attrs);
  // The parser stops at the first token that starts no attribute and leaves it unread.
  EXPECT_TRUE(c.peek_keyword("fn"));
  ASSERT_EQ(attrs->size(), 4u);
  const auto& a = attrs.value();
  EXPECT_EQ(a[0].style(), Attribute::Style::Outer);
  EXPECT_EQ(a[0].meta.kind, MetaKind::Path);
  EXPECT_TRUE(a[0].path().is_ident("test"));
  EXPECT_EQ(a[1].meta.kind, MetaKind::List);
  EXPECT_EQ(a[1].meta.group->delimiter(), Delimiter::Parenthesis);
  EXPECT_EQ(a[2].meta.kind, MetaKind::NameValue);
  // `literal_token` gives null for a value that is not a single literal, so this is checked before
  // the text is read. The text keeps its quotes.
  ASSERT_NE(literal_token(a[2].meta.value), nullptr);
  EXPECT_EQ(literal_token(a[2].meta.value)->text(), "\"text\"");
  EXPECT_EQ(a[3].path().segments.size(), 3u);

  TokenBuilder out;
  for (const Attribute& attr : a) out.append(attr);
  // All trees but the final `fn`, which belongs to no attribute. Appending the attributes in order
  // must give back exactly these.
  Vec<TokenTree> expected(input.begin(), input.end() - 1);
  EXPECT_SAME_TREES(std::move(out).build(), TokenStream(expected));
}

TEST(AttributeTest, InnerAttributesPrintAsOuterOnesOnRequest) {
  TokenStream input = lex_ok("#![allow(dead_code)] #![doc = \"x\"] #[outer]");
  Cursor c(input);
  auto inner = parse_inner_attrs(c);
  ASSERT_TRUE(inner.ok()) << error_message(inner);
  ASSERT_EQ(inner->size(), 2u);
  EXPECT_EQ(inner.value()[0].style(), Attribute::Style::Inner);
  // The outer attribute is not an inner one: it stays for the next step.
  EXPECT_TRUE(c.peek_punct('#') && c.peek_group(Delimiter::Bracket, 1));

  const Attribute& attr = inner.value()[0];
  TokenBuilder as_outer;
  attr.to_tokens_as_outer(as_outer);
  TokenStream printed = std::move(as_outer).build();
  ASSERT_EQ(printed.size(), 2u);
  // The input starts with `#`, `!` and the bracket group; the outer form is the same without the
  // tree at index 1.
  EXPECT_SAME_TREES(printed, TokenStream({input[0], input[2]}));
}

TEST(AttributeTest, OuterParserStopsBeforeAnInnerAttribute) {
  TokenStream input = lex_ok("#![inner]");
  Cursor c(input);
  auto outer = parse_outer_attrs(c);
  ASSERT_TRUE(outer.ok());
  EXPECT_TRUE(outer->empty());
  // Even the `#` has to be left unread. The parser must look past it for the bracket before taking
  // it, or a following `parse_inner_attrs` would start in the middle of the attribute.
  EXPECT_EQ(c.position(), 0u);
}

TEST(AttributeTest, UnsafeAttributes) {
  auto attrs =
      parse_source("#[unsafe(export_name = \"x\")]", parse_outer_attrs);
  ASSERT_TRUE(attrs.ok()) << error_message(attrs);
  const Attribute& attr = attrs.value()[0];
  // The `unsafe(...)` wrapper is recorded on the attribute and taken off the meta item, so kind
  // and path describe `export_name = "x"` and not a list named `unsafe`.
  EXPECT_TRUE(attr.unsafe_token.has_value());
  EXPECT_EQ(attr.meta.kind, MetaKind::NameValue);
  EXPECT_TRUE(attr.path().is_ident("export_name"));
}

TEST(AttributeTest, MalformedAttributesSayWhatWasExpected) {
  TokenStream input = lex_ok("#[a b]");
  auto bad = parse_all(input, parse_outer_attrs);
  // After a path any of three things may follow, and the message names them all. The span is that
  // of the token found instead, here `b`.
  EXPECT_EQ(error_message(bad), "expected one of: parentheses, `=`, `]`");
  EXPECT_EQ(error_span(bad), find_token(input, "b")->span());

  // The contents of the brackets are parsed as a stream of their own, so running out of tokens
  // before the `]` reads as the end of input.
  EXPECT_EQ(error_message(parse_source("#[]", parse_outer_attrs)),
            "unexpected end of input, expected identifier");
  EXPECT_EQ(error_message(parse_source("#[fn]", parse_outer_attrs)),
            "expected identifier, found keyword `fn`");
  EXPECT_EQ(error_message(parse_source("#[a = ]", parse_outer_attrs)),
            "unexpected end of input, expected expression");
  EXPECT_EQ(error_message(parse_source("#[a(b) c]", parse_outer_attrs)),
            "expected `]`");
}

TEST(AttrArgsTest, ItemKindsAndTrailingComma) {
  // Keywords that are accepted as paths here are `crate`, `unsafe` and `Self`; the error table
  // below shows that `fn` and `_` are refused.
  TokenStream input = lex_ok(
      "flavor = \"current_thread\", multi_thread, a::b(c), ::x[1], crate = "
      "\"k\", "
      "unsafe, Self = 1,");
  auto args = parse_attr_args(input);
  ASSERT_TRUE(args.ok()) << error_message(args);
  const auto& a = args.value();
  // The trailing comma closes the seventh item and does not start an eighth.
  ASSERT_EQ(a.size(), 7u);
  EXPECT_EQ(a[0].kind, MetaKind::NameValue);
  EXPECT_TRUE(a[0].path.is_ident("flavor"));
  ASSERT_NE(literal_token(a[0].value), nullptr);
  EXPECT_EQ(literal_token(a[0].value)->text(), "\"current_thread\"");
  EXPECT_EQ(a[1].kind, MetaKind::Path);
  EXPECT_EQ(a[2].kind, MetaKind::List);
  EXPECT_EQ(a[2].path.segments.size(), 2u);
  EXPECT_EQ(a[3].kind, MetaKind::List);
  EXPECT_TRUE(a[3].path.leading_colon);
  EXPECT_TRUE(a[4].path.is_ident("crate"));
  EXPECT_TRUE(a[5].path.is_ident("unsafe"));
  EXPECT_TRUE(a[6].path.is_ident("Self"));
}

TEST(AttrArgsTest, EmptyStreamIsAnEmptyList) {
  auto args = parse_attr_args(TokenStream());
  ASSERT_TRUE(args.ok());
  EXPECT_TRUE(args->empty());
}

TEST(AttrArgsTest, ValueExpressionSpansWholeExpression) {
  TokenStream input = lex_ok("worker_threads = 2 + 2, flavor = 1");
  auto args = parse_attr_args(input);
  ASSERT_TRUE(args.ok()) << error_message(args);
  ASSERT_EQ(args->size(), 2u);
  const TokenRange& value = args.value()[0].value;
  // A value runs up to the next top-level comma. `2 + 2` is three trees and so is no literal, even
  // though it starts with one.
  EXPECT_EQ(literal_token(value), nullptr);
  EXPECT_SAME_TREES(print_node(value),
                    TokenStream({input[2], input[3], input[4]}));
}

TEST(AttrArgsTest, ErrorsAtTheOffendingToken) {
  struct Case {
    const char* src;
    const char* message;
    const char* at;  // text of the offending token, nullptr at the end
  };
  // `==` and `=>` are not taken for the `=` of a value: the item ends before them and a comma is
  // expected. `a::<T>` likewise fails at its first colon, as these paths take no generic
  // arguments, while `a::` with nothing after it fails at the end for want of a name.
  const Case cases[] = {
      {"a,,b", "expected identifier", ","},
      {",", "expected identifier", ","},
      {"a b", "expected `,`", "b"},
      {"a = 1 b = 2", "expected `,`", "b"},
      {"a::<T>", "expected `,`", ":"},
      {"a<T>", "expected `,`", "<"},
      {"fn = 1", "expected identifier, found keyword `fn`", "fn"},
      {"_ = 1", "expected identifier, found keyword `_`", "_"},
      {"1", "expected identifier", "1"},
      {"a == 1", "expected `,`", "="},
      {"a => 1", "expected `,`", "="},
      {"a(b) = 1", "expected `,`", "="},
      {"a::", "unexpected end of input, expected identifier", nullptr},
      {"flavor =", "unexpected end of input, expected expression", nullptr},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    auto args = parse_attr_args(input);
    EXPECT_EQ(error_message(args), c.message) << c.src;
    if (c.at) {
      // The last argument picks which match to use, counting from 0. In `a,,b` the offending comma
      // is the second one, so it has to be 1. Building a `std::string` makes the comparison go by
      // text and not by pointer.
      const TokenTree* at =
          find_token(input, c.at, c.src == std::string("a,,b") ? 1 : 0);
      ASSERT_NE(at, nullptr) << c.src;
      EXPECT_EQ(error_span(args), at->span()) << c.src;
    } else {
      // At the end of the input there is no token to point at, so the error carries the call site
      // span.
      EXPECT_EQ(error_span(args), Span::call_site()) << c.src;
    }
  }
}

// `#[$m]`: the meta item in an invisible group (in two when a second
// macro handed it on), inner attributes too; the bracket prints as read.
TEST(AttributeTest, MetaItemsInInvisibleGroups) {
  // `fragments` maps each `$name` in `src` to the source text put in its place as an invisible
  // group. A fragment may itself contain a `$name`, which gives a group within a group.
  struct Case {
    const char* src;
    Fragments fragments;
    MetaKind kind;
    const char* path;  // the last segment
  };
  const Case cases[] = {
      {"#[$m]", {{"m", "test"}}, MetaKind::Path, "test"},
      {"#[$m]", {{"m", "allow(unused)"}}, MetaKind::List, "allow"},
      {"#[$m]", {{"m", "doc = \"x\""}}, MetaKind::NameValue, "doc"},
      {"#[$m]",
       {{"m", "$n"}, {"n", "core::prelude::v1::test"}},
       MetaKind::Path,
       "test"},
      {"#![$m]", {{"m", "allow(dead_code)"}}, MetaKind::List, "allow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    TokenStream input = substitute(c.src, c.fragments);
    Cursor cursor(input);
    // The second tree tells the two forms apart: `!` for an inner attribute, otherwise the bracket
    // group.
    auto attrs = input[1].is_punct('!') ? parse_inner_attrs(cursor)
                                        : parse_outer_attrs(cursor);
    ASSERT_TRUE(attrs.ok()) << error_message(attrs);
    ASSERT_EQ(attrs->size(), 1u);
    EXPECT_TRUE(cursor.eof());
    const Attribute& attr = attrs.value()[0];
    EXPECT_EQ(attr.meta.kind, c.kind);
    EXPECT_EQ(attr.path().segments.back().ident.text(), c.path);
    // Parsing looks through the invisible groups but must not drop them, so the printed attribute
    // is compared with the whole substituted input.
    EXPECT_SAME_TREES(print_node(attr), input);
  }
}

// An invisible group that is only part of the contents is no meta item.
TEST(AttributeTest, InvisibleGroupBesideOtherTokensIsNoMeta) {
  // The group holds only `allow`, and `(x)` stands beside it, so the group is not opened and no
  // path can start at it.
  TokenStream input = substitute("#[$m(x)]", {{"m", "allow"}});
  EXPECT_EQ(error_message(parse_all(input, parse_outer_attrs)),
            "expected identifier");
}

// `#[kalmo::main($a, $b)]` with `$a:meta`, `$b:meta`, and option values
// from `$l:literal` or `$e:expr`.
TEST(AttrArgsTest, ItemsAndValuesInInvisibleGroups) {
  TokenStream input =
      substitute("$a, $b, worker_threads = $n, flavor = $e, start_paused = $l",
                 {{"a", "flavor = \"multi_thread\""},
                  {"b", "$inner"},
                  {"inner", "crate(x)"},
                  {"n", "4"},
                  {"e", "1 + 2"},
                  {"l", "true"}});
  auto args = parse_attr_args(input);
  ASSERT_TRUE(args.ok()) << error_message(args);
  const auto& a = args.value();
  ASSERT_EQ(a.size(), 5u);
  EXPECT_EQ(a[0].kind, MetaKind::NameValue);
  EXPECT_TRUE(a[0].path.is_ident("flavor"));
  EXPECT_EQ(literal_token(a[0].value)->text(), "\"multi_thread\"");
  EXPECT_EQ(a[1].kind, MetaKind::List);
  EXPECT_TRUE(a[1].path.is_ident("crate"));
  // A literal reads through its group; an operation in one is no literal.
  ASSERT_NE(literal_token(a[2].value), nullptr);
  EXPECT_EQ(literal_token(a[2].value)->text(), "4");
  // `$e` stands for `1 + 2`: the value is one invisible group, and opening it gives the three
  // trees counted below.
  EXPECT_EQ(literal_token(a[3].value), nullptr);
  // The operation as written, inside its group, is what an error points at.
  EXPECT_EQ(inside_invisible_groups(a[3].value).size(), 3u);
  ASSERT_NE(literal_token(a[4].value), nullptr);
  // `true` is a keyword by its text and still counts as a literal value.
  EXPECT_TRUE(literal_token(a[4].value)->is_keyword("true"));
  // Every item prints as read, its invisible groups included.
  TokenBuilder out;
  // Each top-level comma writes the item before it and then itself. Four commas handle items 0 to
  // 3, and the fifth item is added after the loop because no comma follows it. Commas inside
  // groups are not visited, since the loop stays at the top level.
  size_t item = 0;
  for (const TokenTree& tree : input) {
    if (!tree.is_punct(',')) continue;
    out.append(a[item++]);
    out.append(tree);
  }
  out.append(a[item]);
  EXPECT_SAME_TREES(std::move(out).build(), input);
  // An error on an item starts at the invisible group that holds it, the first tree of the input,
  // and not at the name inside.
  EXPECT_EQ(MacroError::spanning(a[0], "x").messages()[0].start,
            input[0].span());
}

TEST(AttrArgsTest, AnInvisibleGroupHoldsExactlyOneItem) {
  // Two items, none, an item without a path, and an item with a token left over. The empty
  // fragment fails although an empty argument list is valid, because here a group is present and
  // must hold an item.
  for (const char* fragment : {"a, b", "", "= 1", "a b"}) {
    SCOPED_TRACE(fragment);
    EXPECT_FALSE(parse_attr_args(substitute("$m", {{"m", fragment}})).ok());
  }
}

}  // namespace
}  // namespace kalmo::syntax
