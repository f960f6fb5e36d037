// Types: each form and its parts, the places where `+` may not follow, and
// nesting far beyond the depth limit.

#include "syntax/ty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fragment_support.h"
#include "support/syntax/parse_forms.h"
#include "syntax/depth_guard.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

TEST(TypeForms, EachFormIsReadWholeAndPrintsBack) {
  const char* const cases[] = {
      "std::vec::Vec<u8>",
      "<T as Iterator>::Item",
      "Self",
      "&'a mut T",
      "&'a mut &&u8",
      "*const u8",
      "[u8]",
      "[u8; N + 1]",
      "[[u8; 4]; { N * 2 }]",
      "()",
      "(u8,)",
      "(u8, char)",
      "(u8)",
      "for<'a> unsafe extern \"C\" fn(a: &'a u8, ...) -> u8",
      "fn(#[attr] a: u8, _: u16, &b: &u8, char, ...) -> !",
      "extern \"C\" fn()",
      "impl Iterator<Item = u8> + Send + use<'a>",
      "impl Fn(u8) -> u8 + Clone + 'a + use<'a, T, Self>",
      "dyn Fn(u8) -> u8 + Send + 'static",
      "Trait + Send",
      "(Trait) + Send",
      "?Sized",
      "for<'a> Tr<'a>",
      "!",
      "_",
      "m!(u8)",
      "&pin mut T",
      "&'a pin const T",
      "unsafe<'a> &'a ()",
  };
  for (const char* src : cases) {
    TokenStream input = lex_ok(src);
    auto ty = parse_all(input, parse_type);
    ASSERT_TRUE(ty.ok()) << src << ": " << error_message(ty);
    EXPECT_SAME_TREES(print_node(ty.value()), input);
  }
}

TEST(TypeForms, ArrayLengthIsAnExpression) {
  EXPECT_EQ(error_message(parse_source("[u8; ]", parse_type)),
            "unexpected end of input, expected expression");
  EXPECT_EQ(error_message(parse_source("[u8 4]", parse_type)),
            "expected one of: `;`, `]`");
  EXPECT_EQ(error_message(parse_source("[u8; 1 2]", parse_type)),
            "unexpected token");
}

TEST(TypeForms, BareFunctionParametersAndAbi) {
  EXPECT_FALSE(parse_source("extern 1 fn()", parse_type).ok());
  EXPECT_EQ(error_message(parse_source("extern \"C\"x fn()", parse_type)),
            "expected an ABI string such as \"C\"");
  EXPECT_EQ(error_message(parse_source("fn(a: u8 b)", parse_type)),
            "expected `,`");
  EXPECT_EQ(error_message(parse_source("unsafe u8", parse_type)),
            "expected `fn`");
  // `mut a` and `&a` are read as names (rustc rejects them after parsing);
  // `a b` is no name.
  EXPECT_TRUE(parse_source("fn(mut a: u8, &&b: u8)", parse_type).ok());
  EXPECT_FALSE(parse_source("fn(a b: u8)", parse_type).ok());
}

TEST(TypeForms, PlusIsRefusedWhereATypeWithoutBoundsIsRequired) {
  // After `&` and in a function pointer's return type the type takes no
  // `+`: the `+` is left for the caller, here the whole-stream check.
  for (const char* src :
       {"&dyn Trait + Send", "fn() -> impl A + B", "*const dyn A + B"}) {
    TokenStream input = lex_ok(src);
    auto ty = parse_all(input, parse_type);
    EXPECT_EQ(error_message(ty), "unexpected token") << src;
    EXPECT_EQ(error_span(ty), find_token(input, "+")->span()) << src;
  }
  auto paren = parse_source("&(dyn Trait + Send)", parse_type);
  EXPECT_TRUE(paren.ok()) << error_message(paren);

  TokenStream input = lex_ok("dyn A + B");
  Cursor c(input);
  auto no_bounds = parse_type_no_bounds(c);
  ASSERT_TRUE(no_bounds.ok());
  EXPECT_TRUE(c.peek_punct('+'));
}

TEST(TypeForms, PreciseCaptureErrors) {
  EXPECT_EQ(error_message(parse_source("impl use<'a T>", parse_type)),
            "expected one of: `,`, `>`");
  EXPECT_EQ(error_message(parse_source("impl use<1>", parse_type)),
            "expected one of: lifetime, identifier, `>`");
  EXPECT_EQ(error_message(parse_source("impl use", parse_type)),
            "unexpected end of input, expected `<`");
}

// `$t:ty` in every place a type stands: the invisible group is one
// operand (`&$t` with `$t = dyn A + Send` is a reference to the whole
// object type) and prints as it came.
TEST(TypeForms, SubstitutedTypesAreGroups) {
  Fragments fragments = {{"t", "dyn A + Send"}, {"u", "u8"}, {"v", "$u"}};
  for (const char* src :
       {"$t", "&$t", "&'a mut $t", "*const $t", "[$u; 4]", "Vec<$u>",
        "($u, $t)", "fn($u) -> $t", "$v", "impl Into<$v>"}) {
    SCOPED_TRACE(src);
    TokenStream input = substitute(src, fragments);
    auto ty = parse_all(input, parse_type);
    ASSERT_TRUE(ty.ok()) << error_message(ty);
    EXPECT_SAME_TREES(print_node(ty.value()), input);
  }
  // `&$t + Send` with `$t = dyn A + Send`: the group is the whole operand
  // of `&`, so the `+` after it is left over.
  TokenStream plus = substitute("&$t + Send", fragments);
  auto after = parse_all(plus, parse_type);
  EXPECT_EQ(error_message(after), "unexpected token");
  EXPECT_EQ(error_span(after), plus[2].span());
}

TEST(TypeErrors, AnInvisibleGroupHoldsExactlyOneType) {
  for (const char* fragment : {"", "u8 u8", "u8,"}) {
    SCOPED_TRACE(fragment);
    EXPECT_FALSE(
        parse_all(substitute("&$t", {{"t", fragment}}), parse_type).ok());
  }
}

TEST(TypeErrors, SayWhatWasExpected) {
  EXPECT_EQ(error_message(parse_source("*u8", parse_type)),
            "expected one of: `const`, `mut`");
  EXPECT_EQ(error_message(parse_source("mut u8", parse_type)),
            "expected type, found keyword `mut`");
  EXPECT_EQ(error_message(parse_source("&mut", parse_type)),
            "unexpected end of input, expected type");
  EXPECT_EQ(error_message(parse_source("(u8 u16)", parse_type)),
            "expected `,`");
  EXPECT_EQ(error_message(parse_source("", parse_type)),
            "unexpected end of input, expected type");
}

// Nesting 100,000 deep fails cleanly at the depth limit, at the token
// where the limit was crossed.
TEST(TypeDepth, DeepReferencesFailAtTheLimit) {
  std::string src(100000, '&');
  src += "u8";
  TokenStream input = lex_ok(src);
  auto ty = parse_all(input, parse_type);
  EXPECT_EQ(error_message(ty), "nesting is too deep");
  // The guard of the 257th `&` is the first one past the limit.
  EXPECT_EQ(error_span(ty), input[DepthGuard::kLimit].span());
}

TEST(TypeDepth, DeepSlicesFailAtTheLimit) {
  std::string src = std::string(100000, '[') + "u8" + std::string(100000, ']');
  TokenStream input = lex_ok(src);
  auto ty = parse_all(input, parse_type);
  EXPECT_EQ(error_message(ty), "nesting is too deep");
}

TEST(TypeDepth, DeepGenericArgumentsFailAtTheLimit) {
  std::string src;
  for (int i = 0; i < 100000; ++i) src += "Vec<";
  src += "u8";
  src += std::string(100000, '>');
  TokenStream input = lex_ok(src);
  auto ty = parse_all(input, parse_type);
  EXPECT_EQ(error_message(ty), "nesting is too deep");
}

TEST(TypeDepth, ModerateNestingIsFine) {
  std::string src;
  for (int i = 0; i < 32; ++i) src += "Vec<";
  src += "u8";
  src += std::string(32, '>');
  EXPECT_TRUE(parse_source(src, parse_type).ok());
  std::string refs = std::string(DepthGuard::kLimit - 1, '&') + "u8";
  EXPECT_TRUE(parse_source(refs, parse_type).ok());
}

}  // namespace
}  // namespace kalmo::syntax
