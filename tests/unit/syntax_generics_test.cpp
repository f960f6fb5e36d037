// Generic parameters, bounds and where clauses.

#include <gtest/gtest.h>

#include "fragment_support.h"
#include "syntax/generics.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

using ParamKind = GenericParam::Kind;

TEST(GenericsTest, ParameterKindsBoundsAndDefaults) {
  TokenStream input = lex_ok(
      "<'a: 'b + 'c, #[cfg(x)] T: Clone + ?Sized + 'a + for<'b> Fn(&'b u8) = "
      "Vec<u8>, "
      "const N: usize = 3, const M: i32 = -1, const K: u8 = { 1 + 2 }, const "
      "J: u8 = N,>");
  auto generics = parse_all(input, parse_generics);
  ASSERT_TRUE(generics.ok()) << error_message(generics);
  const auto& params = generics->params;
  // The six are `'a`, `T`, `N`, `M`, `K` and `J`. The comma after `J: u8 = N` adds no seventh
  // parameter and shows up only in trailing(). The fatal assertion guards the indexing below,
  // which goes up to params[5].
  ASSERT_EQ(params.size(), 6u);
  EXPECT_TRUE(params.trailing());

  ASSERT_EQ(params[0].kind, ParamKind::Lifetime);
  EXPECT_EQ(params[0].lifetime->bounds.size(), 2u);

  ASSERT_EQ(params[1].kind, ParamKind::Type);
  EXPECT_EQ(params[1].attrs.size(), 1u);
  const TypeParam& t = *params[1].type;
  // Bounds keep source order: 0 is `Clone`, 1 is `?Sized`, 2 is `'a` and 3 is `for<'b> Fn(&'b
  // u8)`. Index 2 is a lifetime, so `trait` is read only at 1 and 3.
  ASSERT_EQ(t.bounds.size(), 4u);
  EXPECT_TRUE(t.bounds[1].trait->question.has_value());
  EXPECT_EQ(t.bounds[2].kind, TypeParamBound::Kind::Lifetime);
  EXPECT_TRUE(t.bounds[3].trait->lifetimes.has_value());
  EXPECT_TRUE(t.default_type.has_value());

  // The four defaults take different forms: a literal `3`, a negated literal `-1`, a braced
  // expression `{ 1 + 2 }` and a plain name `N`.
  for (size_t i = 2; i < 6; ++i) {
    ASSERT_EQ(params[i].kind, ParamKind::Const) << i;
    EXPECT_TRUE(params[i].constant->default_value.has_value()) << i;
  }
  // Printing must give back the whole input, so a token that the parser accepts but stores
  // nowhere, such as the last comma or the attribute, fails here even when the field checks pass.
  EXPECT_SAME_TREES(print_node(generics.value()), input);
}

TEST(GenericsTest, AbsentGenericsAreEmptyAndPrintNothing) {
  TokenStream input = lex_ok("(x: u8)");
  // A bare cursor is used because `(x: u8)` has to be left over, while parse_all fails on input
  // that is not fully consumed.
  Cursor c(input);
  auto generics = parse_generics(c);
  ASSERT_TRUE(generics.ok());
  EXPECT_TRUE(generics->empty());
  // Parsing an absent list succeeds without moving the cursor, so a caller can go straight on to
  // the parameter list at the same position.
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(print_node(generics.value()).size(), 0u);
}

TEST(GenericsTest, AssociatedTypeBoundsAndJointClosingAngles) {
  // The run `>>>=` holds three closers, for the inner `Vec`, the outer `Vec` and `Into`, followed
  // by the `=` that starts the default. The parser has to take them one at a time, not as a shift
  // operator. In the final `>>>` the last `>` closes the generics list itself.
  TokenStream input =
      lex_ok("<T: Iterator<Item: Clone>, U: Into<Vec<Vec<u8>>>=Vec<Vec<u8>>>");
  auto generics = parse_all(input, parse_generics);
  ASSERT_TRUE(generics.ok()) << error_message(generics);
  ASSERT_EQ(generics->params.size(), 2u);
  EXPECT_TRUE(generics->params[1].type->default_type.has_value());
  EXPECT_SAME_TREES(print_node(generics.value()), input);
}

TEST(GenericsTest, Errors) {
  EXPECT_EQ(error_message(parse_source("<T U>", parse_generics)),
            "expected one of: `,`, `>`");
  EXPECT_EQ(error_message(parse_source("<fn>", parse_generics)),
            "expected identifier, found keyword `fn`");
  EXPECT_EQ(error_message(parse_source("<const N>", parse_generics)),
            "expected `:`");
  // An unbraced const default ends after `1`, so the `+` is found where a separator or the closing
  // angle must stand. The first test shows the braced form `{ 1 + 2 }` being accepted.
  EXPECT_EQ(
      error_message(parse_source("<const N: usize = 1 + 2>", parse_generics)),
      "expected one of: `,`, `>`");
  // Running out of input lists the same expected tokens as `<T U>`, with the end of input named
  // first.
  EXPECT_EQ(error_message(parse_source("<T", parse_generics)),
            "unexpected end of input, expected one of: `,`, `>`");
}

TEST(WhereClauseTest, PredicatesOfEveryKind) {
  TokenStream input = lex_ok(
      "where 'a: 'b, for<'c> F: Fn(&'c u8), Vec<T>: Clone + 'static, T:, "
      "<T as Tr>::A: Send, T = U,");
  auto clause = parse_all(input, parse_where_clause);
  ASSERT_TRUE(clause.ok()) << error_message(clause);
  ASSERT_TRUE(clause->has_value());
  // Two layers are unwrapped here: the result says whether parsing failed, and the optional inside
  // it says whether there was a `where` at all.
  const auto& preds = (*clause.value()).predicates;
  ASSERT_EQ(preds.size(), 6u);
  EXPECT_EQ(preds[0].kind, WherePredicate::Kind::Lifetime);
  EXPECT_TRUE(preds[1].type->lifetimes.has_value());
  EXPECT_EQ(preds[2].type->bounds.size(), 2u);
  // `T:` with nothing after the colon is a valid predicate, so the bound list is present but
  // empty.
  EXPECT_TRUE(preds[3].type->bounds.empty());
  EXPECT_EQ(preds[5].kind, WherePredicate::Kind::Eq);
  EXPECT_SAME_TREES(print_node(*clause.value()), input);
}

TEST(WhereClauseTest, StopsBeforeTheBodyAndIsOptional) {
  TokenStream input = lex_ok("where T: Copy { body }");
  Cursor c(input);
  auto clause = parse_where_clause(c);
  ASSERT_TRUE(clause.ok());
  ASSERT_TRUE(clause->has_value());
  // The bound list must end at the brace without consuming it, since the body belongs to the
  // caller.
  EXPECT_TRUE(c.peek_group(Delimiter::Brace));

  TokenStream none = lex_ok("{ body }");
  Cursor c2(none);
  auto absent = parse_where_clause(c2);
  ASSERT_TRUE(absent.ok());
  // No `where` keyword is a success holding an empty optional, not an error. The bare `where`
  // below differs: its clause is present and has zero predicates.
  EXPECT_FALSE(absent->has_value());

  auto bare = parse_source("where", parse_where_clause);
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE((*bare.value()).predicates.empty());
}

TEST(WhereClauseTest, FunctionPointerKeepsItsOwnBinder) {
  auto clause =
      parse_source("where for<'a> fn(&'a u8): Copy", parse_where_clause);
  ASSERT_TRUE(clause.ok()) << error_message(clause);
  // A `for<'a>` directly before `fn` belongs to the function pointer type, so the predicate's own
  // binder stays empty. In `for<'c> F: ...` from the test above, the same syntax lands on the
  // predicate instead.
  const TypePredicate& pred = *(*clause.value()).predicates[0].type;
  EXPECT_FALSE(pred.lifetimes.has_value());
  const TypeBareFn* fn = pred.bounded_ty->get<TypeBareFn>();
  ASSERT_NE(fn, nullptr);
  EXPECT_TRUE(fn->lifetimes.has_value());
}

TEST(WhereClauseTest, Errors) {
  EXPECT_EQ(error_message(parse_source("where T", parse_where_clause)),
            "unexpected end of input, expected `:`");
  EXPECT_EQ(error_message(parse_source("where 'a", parse_where_clause)),
            "unexpected end of input, expected `:`");
}

// Bound modifiers in their fields, and the combinations rustc refuses with
// its messages.
TEST(BoundsTest, ConstAsyncAndNegativeModifiers) {
  struct Case {
    const char* src;
    // `[const]` counts as 1 because a bracket group is a single tree, while `~const` counts as 2,
    // the `~` and the keyword.
    size_t constness;  // trees
    bool async;
    bool negative;
  };
  const Case cases[] = {
      {"const Tr", 1, false, false},
      {"[const] Tr", 1, false, false},
      {"~const Tr", 2, false, false},
      {"for<'a> [const] async Fn(&'a u8)", 1, true, false},
      {"async Fn() -> u8", 0, true, false},
      {"!Copy", 0, false, true},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    // The lambda fixes allow_empty, leaving a callable that takes just a cursor, as parse_all
    // needs.
    auto bounds = parse_all(input, [](Cursor& in) {
      return parse_bounds(in, /*allow_empty=*/false);
    });
    ASSERT_TRUE(bounds.ok()) << c.src << ": " << error_message(bounds);
    const TraitBound& bound = *bounds->items[0].trait;
    EXPECT_EQ(bound.constness.size(), c.constness) << c.src;
    EXPECT_EQ(bound.asyncness.has_value(), c.async) << c.src;
    EXPECT_EQ(bound.bang.has_value(), c.negative) << c.src;
    EXPECT_SAME_TREES(print_node(bounds.value()), input);
  }
  // Each source puts a modifier or binder ahead of a polarity sign. The sign alone is fine, as
  // `!Copy` above shows; it is the pair that is refused.
  const std::pair<const char*, const char*> errors[] = {
      {"const ?Sized",
       "`const` trait not allowed with `?` trait polarity modifier"},
      {"async !Tr",
       "`async` trait not allowed with `!` trait polarity modifier"},
      {"for<'a> !Tr<'a>",
       "`for<...>` binder not allowed with `!` trait polarity modifier"},
  };
  for (const auto& [src, message] : errors) {
    auto bounds = parse_source(src, [](Cursor& in) {
      return parse_bounds(in, /*allow_empty=*/false);
    });
    EXPECT_EQ(error_message(bounds), message) << src;
  }
}

// Return type notation: `method(..)` as a path's arguments and as the
// associated function of a bound.
TEST(BoundsTest, ReturnTypeNotation) {
  TokenStream input =
      lex_ok("where T::method(..): Send, U: Tr<method(..): Send>");
  auto where = parse_all(input, parse_where_clause);
  ASSERT_TRUE(where.ok()) << error_message(where);
  ASSERT_TRUE(where.value().has_value());
  EXPECT_SAME_TREES(print_node(*where.value()), input);

  auto ty = parse_source("T::method(..)", parse_type);
  ASSERT_TRUE(ty.ok()) << error_message(ty);
  // Segment 0 is `T` and segment 1 is `method`, which carries the `(..)`.
  const PathSegment& method = ty->get<QualifiedPath>()->path.segments[1];
  ASSERT_EQ(method.arguments.kind, PathArguments::Kind::Parenthesized);
  EXPECT_TRUE(method.arguments.paren->return_type_notation);

  auto bound = parse_source("Tr<method(..): Send>", parse_type);
  ASSERT_TRUE(bound.ok()) << error_message(bound);
  const QualifiedPath* qpath = bound->get<QualifiedPath>();
  ASSERT_NE(qpath, nullptr);
  const GenericArgument& arg = qpath->path.segments[0].arguments.angle->args[0];
  ASSERT_EQ(arg.kind, GenericArgument::Kind::Assoc);
  // Here the `(..)` is stored on the associated argument itself, in paren_args, and not on a path
  // segment. The `: Send` after it is what makes is_bound() true.
  EXPECT_TRUE(arg.assoc->paren_args->return_type_notation);
  EXPECT_TRUE(arg.assoc->is_bound());

  EXPECT_EQ(error_message(parse_source("T::method(..) -> u8", parse_type)),
            "return type not allowed with return type notation");
}

TEST(BoundsTest, ParenthesisedBoundsAndTrailingPlus) {
  TokenStream input = lex_ok("(Clone) + (?Sized) + Send +");
  auto bounds =
      parse_all(input, [](Cursor& c) { return parse_bounds(c, false); });
  ASSERT_TRUE(bounds.ok()) << error_message(bounds);
  // The last `+` is a trailing separator, so there are three bounds and not a fourth, empty one.
  ASSERT_EQ(bounds->size(), 3u);
  EXPECT_TRUE(bounds->trailing());
  EXPECT_TRUE(bounds.value()[1].trait->paren.has_value());
  EXPECT_TRUE(bounds.value()[1].trait->question.has_value());
  EXPECT_SAME_TREES(print_node(bounds.value()), input);

  // With allow_empty false, empty input is an error, unlike the `T:` predicate above, which may
  // have no bounds.
  EXPECT_EQ(error_message(parse_source(
                "", [](Cursor& c) { return parse_bounds(c, false); })),
            "unexpected end of input, expected bound");
}

// `$b:path` as a bound and `$t:ty` inside one, as macro_rules hands them
// over: each in an invisible group, which prints as it came.
TEST(BoundsTest, BoundsAndTypesInInvisibleGroups) {
  // `c` is itself defined as `$b`, so `$c` reaches `Clone` through one fragment inside another,
  // and the bound at index 2 must still resolve to it.
  Fragments fragments = {
      {"b", "Clone"}, {"c", "$b"}, {"q", "?Sized"}, {"t", "u64"}};
  TokenStream input = substitute("$b + Into<$t> + $c + $q", fragments);
  auto bounds =
      parse_all(input, [](Cursor& c) { return parse_bounds(c, false); });
  ASSERT_TRUE(bounds.ok()) << error_message(bounds);
  ASSERT_EQ(bounds->size(), 4u);
  const TraitBound& first = *bounds.value()[0].trait;
  ASSERT_TRUE(first.paren.has_value());
  // The `paren` field serves for invisible groups as well as for real parentheses; the delimiter
  // tells them apart.
  EXPECT_TRUE(first.paren->is_group(Delimiter::None));
  EXPECT_TRUE(first.path.is_ident("Clone"));
  EXPECT_TRUE(bounds.value()[2].trait->path.is_ident("Clone"));
  EXPECT_TRUE(bounds.value()[3].trait->question.has_value());
  EXPECT_SAME_TREES(print_node(bounds.value()), input);

  TokenStream generics = substitute("<T: $b + Into<$t>, U: $q>", fragments);
  auto params = parse_all(generics, parse_generics);
  ASSERT_TRUE(params.ok()) << error_message(params);
  EXPECT_EQ(params->params.size(), 2u);
  EXPECT_SAME_TREES(print_node(params.value()), generics);

  // `$t: $c` puts a group on both sides of the colon, as the bounded type and as its bound.
  TokenStream where = substitute("where T: Copy + $b, $t: $c", fragments);
  auto clause = parse_all(where, parse_where_clause);
  ASSERT_TRUE(clause.ok()) << error_message(clause);
  ASSERT_TRUE(clause->has_value());
  EXPECT_SAME_TREES(print_node(*clause.value()), where);
}

TEST(BoundsTest, AnInvisibleGroupHoldsExactlyOneTraitBound) {
  // The fragments are two bounds, nothing at all, and two types with no `+` between them. `Clone +
  // Send` is a valid bound list when written out, yet it is refused inside one group.
  for (const char* fragment : {"Clone + Send", "", "u8 u8"}) {
    SCOPED_TRACE(fragment);
    TokenStream input = substitute("$b", {{"b", fragment}});
    EXPECT_FALSE(parse_all(input, [](Cursor& c) {
                   return parse_bounds(c, false);
                 }).ok());
  }
}

}  // namespace
}  // namespace kalmo::syntax
