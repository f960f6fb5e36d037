// Generic parameters, bounds and where clauses.

#include "syntax/generics.h"

#include <gtest/gtest.h>

#include <utility>

#include "fragment_support.h"
#include "support/syntax/parse_forms.h"
#include "syntax/ty.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

// Where a recogniser stopped: the trees it took, and whether they print
// back as the input's first trees.
void expect_takes(const TokenStream& input, const Result<TokenRange>& range,
                  size_t taken) {
  // A fatal assertion leaves only this helper, not the test that called it. It keeps
  // `range.value()` below from being read on a failed parse, but the caller's next lines still
  // run.
  ASSERT_TRUE(range.ok()) << error_message(range);
  EXPECT_EQ(range->size(), taken);
  // `taken` must not exceed `input.size()`, or the end iterator runs past the stream. Comparing
  // with the input's first trees shows that the range starts at the first tree as well as having
  // the right length.
  Vec<TokenTree> first(input.begin(), input.begin() + taken);
  EXPECT_SAME_TREES(print_node(range.value()), TokenStream(first));
}

TEST(GenericsTest, ParameterKindsBoundsAndDefaults) {
  const char* const cases[] = {
      "<'a: 'b + 'c, #[cfg(x)] T: Clone + ?Sized + 'a + for<'b> Fn(&'b u8) = "
      "Vec<u8>, const N: usize = 3, const M: i32 = -1, const K: u8 = { 1 + 2 "
      "}, const J: u8 = N,>",
      "<T: Iterator<Item: Clone>, U: Into<Vec<Vec<u8>>>=Vec<Vec<u8>>>",
      "<>",
      "<'a>",
      "<T: use<'a, T, Self>>",
      "<T:, U = u8>",
  };
  for (const char* source : cases) {
    // `expect_takes` does not print the source on failure, so the trace has to name the case.
    SCOPED_TRACE(source);
    TokenStream input = lex_ok(source);
    auto generics = parse_all(input, parse_generics);
    // Taking `input.size()` trees means the closing `>` is part of the range. `<>` therefore gives
    // a range of two trees, unlike absent generics, whose range is empty.
    expect_takes(input, generics, input.size());
  }
}

TEST(GenericsTest, AbsentGenericsAreEmptyAndPrintNothing) {
  TokenStream input = lex_ok("(x: u8)");
  Cursor c(input);
  // Called on a cursor and not through `parse_all`, since the trees after the generics have to
  // stay unread. A first tree other than `<` is a success that takes nothing, so the caller can go
  // on to the parameter list from the same position.
  auto generics = parse_generics(c);
  ASSERT_TRUE(generics.ok());
  EXPECT_TRUE(generics->empty());
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(print_node(generics.value()).size(), 0u);
}

// A `>` joint with what follows is taken alone: `>>=` ends two argument
// lists and leaves `=`.
TEST(GenericsTest, JointClosingAnglesAreTakenOneAtATime) {
  TokenStream input = lex_ok("<T: Into<Vec<u8>>>= x");
  Cursor c(input);
  auto generics = parse_generics(c);
  // The input is 13 trees, one per punctuation character. The three `>` close `Vec`, `Into` and
  // the parameter list, so 11 are taken and `=` and `x` are left.
  expect_takes(input, generics, input.size() - 2);
  EXPECT_TRUE(c.peek_punct('='));
}

TEST(GenericsTest, Errors) {
  EXPECT_EQ(error_message(parse_source("<T U>", parse_generics)),
            "expected one of: `,`, `>`");
  EXPECT_EQ(error_message(parse_source("<fn>", parse_generics)),
            "expected identifier, found keyword `fn`");
  EXPECT_EQ(error_message(parse_source("<const N>", parse_generics)),
            "expected `:`");
  // An unbraced default ends after the literal `1`, so the `+` is met where the list wants a
  // separator or its end. The braced `{ 1 + 2 }` is accepted in the first test of this file.
  EXPECT_EQ(
      error_message(parse_source("<const N: usize = 1 + 2>", parse_generics)),
      "expected one of: `,`, `>`");
  EXPECT_EQ(error_message(parse_source("<T", parse_generics)),
            "unexpected end of input, expected one of: `,`, `>`");
}

TEST(WhereClauseTest, PredicatesOfEveryKind) {
  TokenStream input = lex_ok(
      "where 'a: 'b, for<'c> F: Fn(&'c u8), Vec<T>: Clone + 'static, T:, "
      "<T as Tr>::A: Send, T = U, T == U, #[cfg(x)] T: Copy,");
  auto clause = parse_all(input, parse_where_clause);
  // The count includes the trailing comma. `T:,` has a colon but no bounds, and equality is read
  // with both `=` and `==`.
  expect_takes(input, clause, input.size());
}

TEST(WhereClauseTest, StopsBeforeTheBodyAndIsOptional) {
  TokenStream input = lex_ok("where T: Copy { body }");
  Cursor c(input);
  auto clause = parse_where_clause(c);
  // The brace group counts as one tree, so `where T : Copy` is 4 of the 5 trees.
  expect_takes(input, clause, input.size() - 1);
  EXPECT_TRUE(c.peek_group(Delimiter::Brace));

  TokenStream semi = lex_ok("where T: Copy, ;");
  Cursor c1(semi);
  // The comma after the last predicate belongs to the clause, and only the `;` is left.
  expect_takes(semi, parse_where_clause(c1), semi.size() - 1);

  TokenStream none = lex_ok("{ body }");
  Cursor c2(none);
  auto absent = parse_where_clause(c2);
  ASSERT_TRUE(absent.ok());
  EXPECT_TRUE(absent->empty());
  EXPECT_EQ(c2.position(), 0u);

  TokenStream bare = lex_ok("where");
  // A lone `where` is a clause without predicates and takes one tree. An empty range thus means
  // that the keyword itself was absent.
  expect_takes(bare, parse_all(bare, parse_where_clause), 1);
}

// `for<'a> fn(&'a u8): Copy`: the binder belongs to the function pointer
// type, so the predicate is that type and its bound.
TEST(WhereClauseTest, FunctionPointerKeepsItsOwnBinder) {
  TokenStream input = lex_ok("where for<'a> fn(&'a u8): Copy");
  expect_takes(input, parse_all(input, parse_where_clause), input.size());
  EXPECT_EQ(error_message(parse_source("where for<'a> fn(&'a u8) Copy",
                                       parse_where_clause)),
            "expected `:`");
}

TEST(WhereClauseTest, Errors) {
  // The colon is required even though the bounds after it may be missing, as `T:,` shows above.
  EXPECT_EQ(error_message(parse_source("where T", parse_where_clause)),
            "unexpected end of input, expected `:`");
  EXPECT_EQ(error_message(parse_source("where 'a", parse_where_clause)),
            "unexpected end of input, expected `:`");
}

// Bound modifiers, each printing back as written, and the combinations
// rustc refuses with its messages.
TEST(BoundsTest, ConstAsyncAndNegativeModifiers) {
  for (const char* src :
       {"const Tr", "[const] Tr", "~const Tr",
        "for<'a> [const] async Fn(&'a u8)", "async Fn() -> u8", "!Copy",
        "?Sized + !Send + const Tr"}) {
    TokenStream input = lex_ok(src);
    auto bounds =
        parse_all(input, ranged([](Cursor& in) {
                    return recognize_bounds(in, /*allow_empty=*/false);
                  }));
    ASSERT_TRUE(bounds.ok()) << src << ": " << error_message(bounds);
    EXPECT_SAME_TREES(print_node(bounds.value()), input);
  }
  // Each of these puts two modifiers, or a binder and a modifier, on a single bound. Different
  // modifiers on separate bounds of one list are fine, as in the last source above.
  const std::pair<const char*, const char*> errors[] = {
      {"const ?Sized",
       "`const` trait not allowed with `?` trait polarity modifier"},
      {"async !Tr",
       "`async` trait not allowed with `!` trait polarity modifier"},
      {"for<'a> !Tr<'a>",
       "`for<...>` binder not allowed with `!` trait polarity modifier"},
  };
  // The first letter of the source picks the token the error must point at: `async` and `for` rows
  // look for `!`, the `const` row for `?`. A new row has to fit this choice, because the result of
  // `find_token` is dereferenced.
  for (const auto& [src, message] : errors) {
    TokenStream input = lex_ok(src);
    auto bounds =
        parse_all(input, ranged([](Cursor& in) {
                    return recognize_bounds(in, /*allow_empty=*/false);
                  }));
    EXPECT_EQ(error_message(bounds), message) << src;
    // At the polarity modifier.
    EXPECT_EQ(
        error_span(bounds),
        find_token(input, src[0] == 'f' || src[0] == 'a' ? "!" : "?")->span())
        << src;
  }
}

// Return type notation: `method(..)` as a path's arguments and as the
// associated function of a bound, which takes no return type.
TEST(BoundsTest, ReturnTypeNotation) {
  TokenStream input =
      lex_ok("where T::method(..): Send, U: Tr<method(..): Send>");
  auto where = parse_all(input, parse_where_clause);
  ASSERT_TRUE(where.ok()) << error_message(where);
  EXPECT_SAME_TREES(print_node(where.value()), input);

  // The parentheses may also hold types or nothing, and the associated function can be followed by
  // bounds or by `= type`.
  for (const char* src : {"T::method(..)", "Tr<method(..): Send>",
                          "Tr<method(u8): Send>", "Tr<method() = u8>"}) {
    TokenStream ty = lex_ok(src);
    auto parsed = parse_all(ty, parse_type);
    ASSERT_TRUE(parsed.ok()) << src << ": " << error_message(parsed);
    EXPECT_SAME_TREES(print_node(parsed.value()), ty);
  }
  EXPECT_EQ(error_message(parse_source("T::method(..) -> u8", parse_type)),
            "return type not allowed with return type notation");
  // A turbofish before the arguments names no associated item.
  EXPECT_EQ(error_message(parse_source("Tr<method::<u8>: Send>", parse_type)),
            "expected one of: `,`, `>`");
}

auto parse_bounds_of(bool allow_empty) {
  // `allow_empty` is captured by value because the returned parser outlives this call's parameter.
  return ranged(
      [allow_empty](Cursor& c) { return recognize_bounds(c, allow_empty); });
}

TEST(BoundsTest, ParenthesisedBoundsAndTrailingPlus) {
  TokenStream input = lex_ok("(Clone) + (?Sized) + Send +");
  auto bounds = parse_all(input, parse_bounds_of(false));
  // Each parenthesised bound is one group tree, so 6 trees are taken, the last being the trailing
  // `+`.
  expect_takes(input, bounds, input.size());

  // The same empty input is an error here and an empty range below; only `allow_empty` differs.
  EXPECT_EQ(error_message(parse_source("", parse_bounds_of(false))),
            "unexpected end of input, expected bound");
  EXPECT_EQ(error_message(parse_source("(Clone Send)", parse_bounds_of(false))),
            "unexpected token");
  auto none = parse_source("", parse_bounds_of(true));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

// `$b:path` as a bound and `$t:ty` inside one, as macro_rules hands them
// over: each in an invisible group, which prints as it came.
TEST(BoundsTest, BoundsAndTypesInInvisibleGroups) {
  // `c` is written in terms of `$b`, which covers a fragment that was handed on as another
  // fragment.
  Fragments fragments = {
      {"b", "Clone"}, {"c", "$b"}, {"q", "?Sized"}, {"t", "u64"}};
  TokenStream input = substitute("$b + Into<$t> + $c + $q", fragments);
  auto bounds = parse_all(input, parse_bounds_of(false));
  expect_takes(input, bounds, input.size());
  // The range keeps the group itself as its first tree and not the `Clone` inside it, so printing
  // gives back the invisible delimiters.
  EXPECT_TRUE(bounds.value()[0].is_group(Delimiter::None));

  TokenStream generics = substitute("<T: $b + Into<$t>, U: $q>", fragments);
  expect_takes(generics, parse_all(generics, parse_generics), generics.size());

  // In the second predicate both the bounded type and its bound are fragments, with only the colon
  // written out.
  TokenStream where = substitute("where T: Copy + $b, $t: $c", fragments);
  expect_takes(where, parse_all(where, parse_where_clause), where.size());
}

TEST(BoundsTest, AnInvisibleGroupHoldsExactlyOneTraitBound) {
  // `Clone + Send` would be a valid list outside a group, but inside one it is refused, as are an
  // empty group and two trees that form no bound.
  for (const char* fragment : {"Clone + Send", "", "u8 u8"}) {
    SCOPED_TRACE(fragment);
    TokenStream input = substitute("$b", {{"b", fragment}});
    EXPECT_FALSE(parse_all(input, parse_bounds_of(false)).ok());
  }
}

}  // namespace
}  // namespace kalmo::syntax
