// Paths: type, expression and module styles, qualified paths, generic
// arguments, and the `>` that closes a list when it is joint with more.

#include "syntax/path.h"

#include <gtest/gtest.h>

#include "support/syntax/parse_forms.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

TEST(TypePath, SegmentsArgumentsAndPrintingWithSpans) {
  TokenStream input = lex_ok("::std::collections::HashMap<String, Vec<u8>>");
  auto path = parse_all(input, parse_type_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  EXPECT_TRUE(path->leading_colon);
  ASSERT_EQ(path->segments.size(), 3u);
  EXPECT_EQ(path->segments[2].ident.text(), "HashMap");
  EXPECT_TRUE(path->segments[0].arguments.empty());
  // The arguments as read: `<`, `String`, `,`, `Vec`, `<`, `u8`, `>`, `>`.
  const TokenRange& args = path->segments[2].arguments;
  // The nested list is flat here: its angle brackets are punctuation tokens, not groups, so they
  // count one by one.
  ASSERT_EQ(args.size(), 8u);
  EXPECT_TRUE(args[0].is_punct('<'));
  // The arguments end the path, so they must equal the last 8 trees of the input.
  EXPECT_SAME_TREES(print_node(args),
                    TokenStream(Vec<TokenTree>(input.end() - 8, input.end())));
  EXPECT_SAME_TREES(print_node(path.value()), input);
}

TEST(TypePath, ClosingAngleJointWithMoreClosesOneListOnly) {
  // `>>` and `>=` arrive as a joint `>` and the rest; each list takes one.
  struct Case {
    const char* src;
    // Trees left in the cursor after the path. `Vec<Vec<u8>>=x` uses both `>` and leaves `=` and
    // `x`, so 2; `Vec<Vec<u8>>>` has one `>` too many, so 1.
    size_t left;
  };
  for (Case c : {Case{"Vec<Vec<u8>>=x", 2}, Case{"Vec<u8>=x", 2},
                 Case{"Vec<Vec<u8>>>", 1}}) {
    TokenStream input = lex_ok(c.src);
    Cursor cursor(input);
    auto path = parse_type_path(cursor);
    ASSERT_TRUE(path.ok()) << c.src << ": " << error_message(path);
    EXPECT_EQ(cursor.remaining(), c.left) << c.src;
  }
}

// Every kind of generic argument: lifetimes, types, const arguments
// (literals, negated literals, blocks, `true`), associated items
// (`Item = u8`, `Assoc<'b> = …`, `N = 3`, `Item: Bound`).
TEST(TypePath, GenericArgumentKinds) {
  // Each source must be read to its end and print back unchanged. `Foo<Item: >` shows that a bound
  // list may be empty.
  const char* const cases[] = {
      ("Foo<'a, T, 3, -1, { N }, true, Item = u8, Assoc<'b> = &'b u8, N = 3, "
       "Item: Clone + 'a>"),
      "Foo<Item = Vec<Item = u8>>",
      "Foo<Item: >",
      // Parenthesized arguments name an associated function (return type
      // notation).
      "Foo<method() = u8>",
      "Foo<method(..): Send>",
  };
  for (const char* src : cases) {
    TokenStream input = lex_ok(src);
    auto path = parse_all(input, parse_type_path);
    ASSERT_TRUE(path.ok()) << src << ": " << error_message(path);
    EXPECT_SAME_TREES(print_node(path.value()), input);
  }
  // Only a lone plain name (with `<…>` arguments at most) names an
  // associated item; anything else before `=` is a type, and `=` then
  // ends nothing.
  for (const char* src :
       {"Foo<a::Item = u8>", "Foo<::Item = u8>", "Foo<Item::<u8> = u8>",
        "Foo<&Item = u8>", "Foo<<T>::A = u8>"}) {
    // In `Foo<a::Item = u8>` the argument `a::Item` is complete as a type, so the list then wants
    // a comma or its closing angle and stops at `=`.
    EXPECT_EQ(error_message(parse_source(src, parse_type_path)),
              "expected one of: `,`, `>`")
        << src;
  }
  // A const argument is read alone: `-1 + 2` is no argument.
  EXPECT_EQ(error_message(parse_source("Foo<1 + 2>", parse_type_path)),
            "expected one of: `,`, `>`");
}

TEST(TypePath, ParenthesizedSugar) {
  TokenStream input = lex_ok("Fn(u8, &str) -> bool");
  auto path = parse_all(input, parse_type_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  // The parenthesized list is one tree whatever it holds, and the arrow is two punctuation tokens,
  // so 1 + 2 + 1 = 4.
  EXPECT_EQ(path->segments[0].arguments.size(), 4u);  // group, `-`, `>`, bool
  EXPECT_SAME_TREES(print_node(path.value()), input);
  EXPECT_EQ(error_message(parse_source("Fn(u8 u8)", parse_type_path)),
            "expected `,` or `)`");
}

// The recognizer moves the cursor and reports a status but gives no range, so the start is noted
// before the call and the range is cut afterwards. KALMO_CHECK passes a failure on to the caller,
// which the error tests below rely on.
Result<TokenRange> parse_qualified(Cursor& c, PathStyle style) {
  const size_t start = c.position();
  KALMO_CHECK(recognize_qualified_path(c, style));
  return c.range_from(start);
}

TEST(QualifiedPathTest, SelfTypeTraitAndRest) {
  // The sources cover a self type with a trait, one without a trait, and a qualified path that is
  // itself the self type of another.
  for (const char* src : {"<Vec<T> as ::a::Trait<u8>>::Item::Inner",
                          "<[u8]>::len", "<<A as B>::C as D>::E"}) {
    TokenStream input = lex_ok(src);
    Cursor c(input);
    auto qpath = parse_qualified(c, PathStyle::Type);
    ASSERT_TRUE(qpath.ok()) << src << ": " << error_message(qpath);
    EXPECT_TRUE(c.eof()) << src;
    EXPECT_SAME_TREES(print_node(qpath.value()), input);
  }
  // After the self type both `as` and the closing angle are still possible, so both are named.
  // Once a trait has been read, as in the next case, the closing angle is the sole choice left.
  EXPECT_EQ(error_message(parse_source(
                "<T u8>::A",
                [](Cursor& c) { return parse_qualified(c, PathStyle::Type); })),
            "expected one of: `>`, `as`");
  EXPECT_EQ(error_message(parse_source(
                "<T as A B>::A",
                [](Cursor& c) { return parse_qualified(c, PathStyle::Type); })),
            "expected `>`");
}

// `<T as Trait>` names a type and a trait but no item in them, so reaching the end right after the
// angle is an error.
TEST(QualifiedPathTest, NeedsASegmentAfterTheClosingAngle) {
  auto missing = parse_source("<T as Trait>", [](Cursor& c) {
    return parse_qualified(c, PathStyle::Type);
  });
  EXPECT_EQ(error_message(missing), "unexpected end of input, expected `::`");
}

TEST(ExprPath, TurbofishOnlyAndStopsAtAComparison) {
  TokenStream input = lex_ok("a::b::<T, U>::c");
  auto path = parse_all(input, parse_expr_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  ASSERT_EQ(path->segments.size(), 3u);
  // The `::` before the angle bracket belongs to the segment's arguments, so their first tree is a
  // colon and not `<`. Code that looks for the opening angle at index 0 works for the type paths
  // above but not here.
  EXPECT_TRUE(path->segments[1].arguments[0].is_punct(':'));
  EXPECT_SAME_TREES(print_node(path.value()), input);

  // `a < b` is a comparison in an expression: the path ends before `<`,
  // and before a parenthesised call.
  for (const char* src : {"a < b", "f(x)"}) {
    TokenStream s = lex_ok(src);
    Cursor c(s);
    auto p = parse_expr_path(c);
    ASSERT_TRUE(p.ok());
    // Position 1 means that just the name was taken; the comparison or call is left for the
    // caller.
    EXPECT_EQ(c.position(), 1u) << src;
  }
}

TEST(ModPath, NoGenericArgumentsAndKeywordSegments) {
  // `crate` is accepted as a segment although it is a keyword, and `type` is accepted because it
  // is written raw.
  auto path = parse_source("crate::a::r#type", parse_mod_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  EXPECT_EQ(path->segments.size(), 3u);
  EXPECT_TRUE(path->segments[2].ident.is_raw());

  // The module path ends before `<` without an error of its own. parse_all wants the whole input
  // used, so the failure is reported at the first tree left over.
  TokenStream generic = lex_ok("a::b<T>");
  auto rejected = parse_all(generic, parse_mod_path);
  EXPECT_EQ(error_message(rejected), "unexpected token");
  EXPECT_EQ(error_span(rejected), find_token(generic, "<")->span());
}

// The span checks look the token up in the same stream that was parsed, so they hold wherever it
// stands in the source.
TEST(PathErrors, SayWhatWasExpectedAtTheOffendingToken) {
  TokenStream keyword = lex_ok("a::fn");
  auto kw = parse_all(keyword, parse_type_path);
  EXPECT_EQ(error_message(kw), "expected identifier, found keyword `fn`");
  EXPECT_EQ(error_span(kw), find_token(keyword, "fn")->span());

  auto lone = parse_source("fn", parse_type_path);
  EXPECT_EQ(error_message(lone), "expected identifier, found keyword `fn`");

  // With the input used up there is no offending token to name, so the message says that first and
  // then lists what could have followed `u8`.
  auto end = parse_source("Vec<u8", parse_type_path);
  EXPECT_EQ(error_message(end),
            "unexpected end of input, expected one of: `,`, `>`");

  TokenStream stray = lex_ok("Vec<u8 u16>");
  auto s = parse_all(stray, parse_type_path);
  EXPECT_EQ(error_message(s), "expected one of: `,`, `>`");
  EXPECT_EQ(error_span(s), find_token(stray, "u16")->span());

  // The comma stands where an argument must begin, so the message asks for an argument and not for
  // a separator.
  auto empty_arg = parse_source("Foo<,>", parse_type_path);
  EXPECT_EQ(error_message(empty_arg), "expected generic argument");
}

TEST(PathInspection, IsIdentAndGetIdent) {
  auto single = parse_source("flavor", parse_mod_path);
  ASSERT_TRUE(single.ok());
  EXPECT_TRUE(single->is_ident("flavor"));
  EXPECT_FALSE(single->is_ident("other"));
  ASSERT_NE(single->get_ident(), nullptr);

  auto raw = parse_source("r#crate_x", parse_mod_path);
  ASSERT_TRUE(raw.ok());
  // The name is compared without its `r#` prefix.
  EXPECT_TRUE(raw->is_ident("crate_x"));

  // A path counts as a single identifier when it has one segment, no leading `::` and no
  // arguments; each source breaks one of these. They are read as type paths because a module path
  // would stop before `<T>`.
  for (const char* src : {"::flavor", "a::flavor", "flavor<T>"}) {
    auto p = parse_source(src, parse_type_path);
    ASSERT_TRUE(p.ok()) << src;
    EXPECT_EQ(p->get_ident(), nullptr) << src;
  }
}

TEST(LifetimeTest, ApostropheAndName) {
  TokenStream input = lex_ok("'static");
  // ranged() adapts the recognizer so that it yields the trees it took, which print_node needs for
  // the comparison.
  auto lt = parse_all(input, ranged(recognize_lifetime));
  ASSERT_TRUE(lt.ok());
  EXPECT_SAME_TREES(print_node(lt.value()), input);
  EXPECT_EQ(error_message(parse_source("x", ranged(recognize_lifetime))),
            "expected lifetime");
}

}  // namespace
}  // namespace kalmo::syntax
