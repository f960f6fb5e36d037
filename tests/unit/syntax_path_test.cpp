// Paths: type, expression and module styles, qualified paths, generic
// arguments, and the `>` that closes a list when it is joint with more.

#include <gtest/gtest.h>

#include "syntax/path.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

using ArgKind = GenericArgument::Kind;

// Covers the three parts a path keeps apart: the optional leading `::`, the segments, and each
// segment's own arguments. The arguments belong to `HashMap`, the last of three segments, and the
// nested `Vec<u8>` counts as one of its two.
TEST(TypePath, SegmentsArgumentsAndPrintingWithSpans) {
  TokenStream input = lex_ok("::std::collections::HashMap<String, Vec<u8>>");
  auto path = parse_all(input, parse_type_path);
  // ASSERT rather than EXPECT: the lines below read through the result, so the test has to stop
  // here if parsing failed.
  ASSERT_TRUE(path.ok()) << error_message(path);
  EXPECT_TRUE(path->leading_colon.has_value());
  ASSERT_EQ(path->segments.size(), 3u);
  EXPECT_EQ(path->segments[2].ident.text(), "HashMap");
  const auto& args = path->segments[2].arguments;
  ASSERT_EQ(args.kind, PathArguments::Kind::AngleBracketed);
  EXPECT_EQ(args.angle->args.size(), 2u);
  EXPECT_SAME_TREES(print_node(path.value()), input);
}

TEST(TypePath, ClosingAngleJointWithMoreClosesOneListOnly) {
  // `>>` and `>=` arrive as a joint `>` and the rest; each list takes one.
  for (const char* src : {"Vec<Vec<u8>>=x", "Vec<u8>=x", "Vec<Vec<u8>>>"}) {
    // parse_type_path runs on a bare cursor because each source has tokens left over, which is
    // what the test wants to look at.
    TokenStream input = lex_ok(src);
    Cursor c(input);
    auto path = parse_type_path(c);
    ASSERT_TRUE(path.ok()) << src << ": " << error_message(path);
    const TokenTree* next = c.peek();
    ASSERT_NE(next, nullptr) << src;
    // The first two sources leave the `=` of `=x`. In `Vec<Vec<u8>>>` two lists take two of the
    // three `>`, so the third is still there.
    EXPECT_TRUE(next->is_punct('=') || next->is_punct('>')) << src;
  }
  auto nested = parse_source("Vec<Vec<u8>>", parse_type_path);
  ASSERT_TRUE(nested.ok());
  // Two dereferences lead from the argument's `ty` field to the type node itself. A plain path
  // type is stored as a QualifiedPath even without `<T as Trait>`, so the inner `Vec` is reached
  // through its `path` member.
  const auto& inner_ty = **nested->segments[0].arguments.angle->args[0].ty;
  const QualifiedPath* inner = inner_ty.get<QualifiedPath>();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->path.segments[0].ident.text(), "Vec");
}

// One list holds an example of each way an argument is written, so the order of the expected kinds
// below must follow the order in the source.
TEST(TypePath, GenericArgumentKinds) {
  auto path = parse_source(
      "Foo<'a, T, 3, -1, { N }, true, Item = u8, Assoc<'b> = &'b u8, N = 3, "
      "Item: Clone + 'a>",
      parse_type_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  const auto& args = path->segments[0].arguments.angle->args;
  // Stops the test before the fixed indices 6 to 9 are read from a shorter list.
  ASSERT_EQ(args.size(), 10u);
  std::vector<ArgKind> kinds;
  for (const auto& arg : args.items) kinds.push_back(arg.kind);
  // `'a` is a lifetime and the lone name `T` counts as a type. `3`, `-1`, `{ N }` and `true` are
  // the four constants, and the last four arguments all share the kind Assoc.
  EXPECT_EQ(kinds,
            (std::vector<ArgKind>{
                ArgKind::Lifetime, ArgKind::Type, ArgKind::Const,
                ArgKind::Const, ArgKind::Const, ArgKind::Const, ArgKind::Assoc,
                ArgKind::Assoc, ArgKind::Assoc, ArgKind::Assoc}));
  // As the four Assoc arguments have the same kind, the optional fields tell them apart: `Item =
  // u8` fills `ty`, `Assoc<'b>` also carries generics, and `Item: Clone + 'a` has bounds.
  EXPECT_TRUE(args[6].assoc->ty.has_value());
  EXPECT_TRUE(args[7].assoc->generics.has_value());
  EXPECT_TRUE(args[8].assoc->value.has_value());  // `N = 3`: a const value
  EXPECT_TRUE(args[9].assoc->is_bound());
  EXPECT_EQ(args[9].assoc->bounds.size(), 2u);
}

// Parentheses after a segment give the second argument form, whose inputs and return type sit in
// `paren` instead of `angle`.
TEST(TypePath, ParenthesizedSugar) {
  TokenStream input = lex_ok("Fn(u8, &str) -> bool");
  auto path = parse_all(input, parse_type_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  const auto& args = path->segments[0].arguments;
  ASSERT_EQ(args.kind, PathArguments::Kind::Parenthesized);
  EXPECT_EQ(args.paren->inputs.size(), 2u);
  EXPECT_TRUE(args.paren->output.has_value());
  EXPECT_SAME_TREES(print_node(path.value()), input);
}

TEST(QualifiedPathTest, SelfTypeTraitAndRestPrintInSourceOrder) {
  TokenStream input = lex_ok("<Vec<T> as ::a::Trait<u8>>::Item::Inner");
  Cursor c(input);
  auto qpath = parse_qualified_path(c, PathStyle::Type);
  ASSERT_TRUE(qpath.ok()) << error_message(qpath);
  EXPECT_TRUE(c.eof());
  ASSERT_TRUE(qpath->qself.has_value());
  // The position is the number of path segments inside the angle brackets. The leading `::` is no
  // segment, so `a` and `Trait` make 2, and `Item` and `Inner` after the `>` bring the total to 4.
  EXPECT_EQ(qpath->qself->position, 2u);  // `a::Trait`
  EXPECT_EQ(qpath->path.segments.size(), 4u);
  EXPECT_SAME_TREES(print_node(qpath.value()), input);

  TokenStream no_trait = lex_ok("<[u8]>::len");
  Cursor c2(no_trait);
  auto bare = parse_qualified_path(c2, PathStyle::Expr);
  ASSERT_TRUE(bare.ok()) << error_message(bare);
  // Without `as` no segment stands inside the brackets, so the position is 0 although a self type
  // is present.
  EXPECT_EQ(bare->qself->position, 0u);
  EXPECT_SAME_TREES(print_node(bare.value()), no_trait);
}

// The self type is itself a qualified path, so of the two `<` at the start the outer path takes
// one and leaves the other to the inner path.
TEST(QualifiedPathTest, NestedQualifiedSelfType) {
  TokenStream input = lex_ok("<<A as B>::C as D>::E");
  Cursor c(input);
  auto qpath = parse_qualified_path(c, PathStyle::Type);
  ASSERT_TRUE(qpath.ok()) << error_message(qpath);
  EXPECT_TRUE(c.eof());
  EXPECT_SAME_TREES(print_node(qpath.value()), input);
}

TEST(QualifiedPathTest, NeedsASegmentAfterTheClosingAngle) {
  // The lambda supplies the style, since parse_source calls its parser with a cursor alone.
  auto missing = parse_source("<T as Trait>", [](Cursor& c) {
    return parse_qualified_path(c, PathStyle::Type);
  });
  EXPECT_EQ(error_message(missing), "unexpected end of input, expected `::`");
}

TEST(ExprPath, TurbofishOnlyAndStopsAtAComparison) {
  TokenStream input = lex_ok("a::b::<T, U>::c");
  auto path = parse_all(input, parse_expr_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  ASSERT_EQ(path->segments.size(), 3u);
  // The `::` before `<` is stored with the arguments, which lets the turbofish print back.
  EXPECT_TRUE(path->segments[1].arguments.angle->colon2.has_value());
  EXPECT_SAME_TREES(print_node(path.value()), input);

  // `a < b` is a comparison in an expression: the path ends before `<`,
  // and before a parenthesised call.
  for (const char* src : {"a < b", "f(x)"}) {
    TokenStream s = lex_ok(src);
    Cursor c(s);
    auto p = parse_expr_path(c);
    ASSERT_TRUE(p.ok());
    // Exactly one token, `a` or `f`, has been read. The rest is left for the expression around it,
    // and stopping there is not an error.
    EXPECT_EQ(c.position(), 1u) << src;
  }
}

// `crate` is accepted as a segment although it is a keyword, and `r#type` keeps its raw mark.
TEST(ModPath, NoGenericArgumentsAndKeywordSegments) {
  auto path = parse_source("crate::a::r#type", parse_mod_path);
  ASSERT_TRUE(path.ok()) << error_message(path);
  EXPECT_EQ(path->segments.size(), 3u);
  EXPECT_TRUE(path->segments[2].ident.is_raw());

  TokenStream generic = lex_ok("a::b<T>");
  auto rejected = parse_all(generic, parse_mod_path);
  EXPECT_EQ(error_message(rejected), "unexpected token");
  // `a::b` is already a complete module path, so the complaint falls on the `<` and not on the `T`
  // inside.
  EXPECT_EQ(error_span(rejected), find_token(generic, "<")->span());
}

// At the end of the source the message starts with `unexpected end of input`. At a wrong token it
// names only what was expected, and the span points at that token.
TEST(PathErrors, SayWhatWasExpectedAtTheOffendingToken) {
  TokenStream keyword = lex_ok("a::fn");
  auto kw = parse_all(keyword, parse_type_path);
  EXPECT_EQ(error_message(kw), "expected identifier, found keyword `fn`");
  EXPECT_EQ(error_span(kw), find_token(keyword, "fn")->span());

  auto lone = parse_source("fn", parse_type_path);
  EXPECT_EQ(error_message(lone), "expected identifier, found keyword `fn`");

  auto end = parse_source("Vec<u8", parse_type_path);
  EXPECT_EQ(error_message(end),
            "unexpected end of input, expected one of: `,`, `>`");

  TokenStream stray = lex_ok("Vec<u8 u16>");
  auto s = parse_all(stray, parse_type_path);
  EXPECT_EQ(error_message(s), "expected one of: `,`, `>`");
  EXPECT_EQ(error_span(s), find_token(stray, "u16")->span());

  // A comma with no argument before it is refused, so an empty place in the list is not skipped.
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
  // The comparison uses the name without its `r#` prefix.
  EXPECT_TRUE(raw->is_ident("crate_x"));

  // Each source breaks one condition for being a lone identifier: no leading `::`, a single
  // segment, no arguments. The type style is used because the module style refuses `<T>`.
  for (const char* src : {"::flavor", "a::flavor", "flavor<T>"}) {
    auto p = parse_source(src, parse_type_path);
    ASSERT_TRUE(p.ok()) << src;
    EXPECT_EQ(p->get_ident(), nullptr) << src;
  }
}

TEST(LifetimeTest, ApostropheAndName) {
  TokenStream input = lex_ok("'static");
  auto lt = parse_all(input, parse_lifetime);
  ASSERT_TRUE(lt.ok());
  // The name comes without the apostrophe, yet printing below has to give the apostrophe back.
  EXPECT_EQ(lt->name(), "static");
  EXPECT_SAME_TREES(print_node(lt.value()), input);
  EXPECT_EQ(error_message(parse_source("x", parse_lifetime)),
            "expected lifetime");
}

}  // namespace
}  // namespace kalmo::syntax
