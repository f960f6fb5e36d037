// Types: each form and its parts, the places where `+` may not follow, and
// nesting far beyond the depth limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fragment_support.h"
#include "syntax/ty.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

TEST(TypeForms, EachFormParsesToItsNodeAndPrintsBack) {
  // `form` is the index of the alternative that the type's `node` holds. The numbers follow the
  // order in which the alternatives are declared, so inserting or moving one means changing this
  // table.
  struct Case {
    const char* src;
    size_t form;
  };
  // Some neighbours differ by very little: `(u8,)` is form 5 but `(u8)` is 6, and `[u8]` is 3
  // while a length makes it 4. `Trait + Send` has the same form as a type written with `dyn`, and
  // `&pin mut T` is still a reference.
  const Case cases[] = {
      {"std::vec::Vec<u8>", 0},
      {"<T as Iterator>::Item", 0},
      {"Self", 0},
      {"&'a mut T", 1},
      {"*const u8", 2},
      {"[u8]", 3},
      {"[u8; N + 1]", 4},
      {"()", 5},
      {"(u8,)", 5},
      {"(u8, char)", 5},
      {"(u8)", 6},
      {"for<'a> unsafe extern \"C\" fn(a: &'a u8, ...) -> u8", 8},
      {"impl Iterator<Item = u8> + Send + use<'a>", 9},
      {"dyn Fn(u8) -> u8 + Send + 'static", 10},
      {"Trait + Send", 10},
      {"!", 11},
      {"_", 12},
      {"m!(u8)", 13},
      {"&pin mut T", 1},
      {"unsafe<'a> &'a ()", 14},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    auto ty = parse_all(input, parse_type);
    ASSERT_TRUE(ty.ok()) << c.src << ": " << error_message(ty);
    EXPECT_EQ(ty->node.index(), c.form) << c.src;
    EXPECT_SAME_TREES(print_node(ty.value()), input);
  }
}

TEST(TypeForms, ReferencePartsAndDoubleAmpersand) {
  auto ty = parse_source("&'a mut &&u8", parse_type);
  ASSERT_TRUE(ty.ok()) << error_message(ty);
  const TypeReference* outer = ty->get<TypeReference>();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->lifetime->name(), "a");
  EXPECT_TRUE(outer->mut_token.has_value());
  // `&&` arrives as two `&`: two nested references.
  const TypeReference* second = outer->elem->get<TypeReference>();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second->elem->get<TypeReference>(), nullptr);
}

TEST(TypeForms, ArrayLengthIsAnExpression) {
  auto ty = parse_source("[[u8; 4]; { N * 2 }]", parse_type);
  ASSERT_TRUE(ty.ok()) << error_message(ty);
  const TypeArray* array = ty->get<TypeArray>();
  ASSERT_NE(array, nullptr);
  EXPECT_NE(array->elem->get<TypeArray>(), nullptr);
  // The length `{ N * 2 }` prints as a single tree, since a braced group counts as one whatever it
  // holds.
  EXPECT_EQ(print_node(*array->len).size(), 1u);  // the block

  // The end of input meant here is the end of the bracket's content, where the length should stand
  // after the `;`.
  EXPECT_EQ(error_message(parse_source("[u8; ]", parse_type)),
            "unexpected end of input, expected expression");
  EXPECT_EQ(error_message(parse_source("[u8 4]", parse_type)),
            "expected one of: `;`, `]`");
}

TEST(TypeForms, BareFunctionParameters) {
  auto ty = parse_source("fn(#[attr] a: u8, _: u16, &b: &u8, char, ...) -> !",
                         parse_type);
  ASSERT_TRUE(ty.ok()) << error_message(ty);
  const TypeBareFn* fn = ty->get<TypeBareFn>();
  ASSERT_NE(fn, nullptr);
  // The variadic `...` is one of the five inputs. ASSERT keeps the indices below within the list.
  ASSERT_EQ(fn->inputs.size(), 5u);
  EXPECT_EQ(fn->inputs[0].attrs.size(), 1u);
  // A parameter name is kept as a list of tokens: one for `a`, two for `&b`, and none for `char`,
  // which is a type without a name.
  EXPECT_EQ(fn->inputs[0].name.size(), 1u);
  EXPECT_EQ(fn->inputs[2].name.size(), 2u);  // `&` `b`
  EXPECT_TRUE(fn->inputs[3].name.empty());
  EXPECT_TRUE(fn->inputs[4].is_variadic());
  EXPECT_NE(fn->output->ty->get<TypeNever>(), nullptr);

  auto abi = parse_source("extern \"C\" fn()", parse_type);
  ASSERT_TRUE(abi.ok());
  EXPECT_EQ(abi->get<TypeBareFn>()->abi->name->text(), "\"C\"");
  // The ABI must be a string literal without a suffix, so both the number and `"C"x` are refused.
  EXPECT_FALSE(parse_source("extern 1 fn()", parse_type).ok());
  EXPECT_FALSE(parse_source("extern \"C\"x fn()", parse_type).ok());
}

TEST(TypeForms, PlusIsRefusedWhereATypeWithoutBoundsIsRequired) {
  // After `&` and in a function pointer's return type the type takes no
  // `+`: the `+` is left for the caller, here the whole-stream check.
  for (const char* src :
       {"&dyn Trait + Send", "fn() -> impl A + B", "*const dyn A + B"}) {
    TokenStream input = lex_ok(src);
    auto ty = parse_all(input, parse_type);
    EXPECT_EQ(error_message(ty), "unexpected token") << src;
    // The error sits on the `+`, which shows that the type before it was read in full and nothing
    // after it was touched.
    EXPECT_EQ(error_span(ty), find_token(input, "+")->span()) << src;
  }
  // Parentheses lift the restriction, because the type inside them may again have several bounds.
  auto paren = parse_source("&(dyn Trait + Send)", parse_type);
  EXPECT_TRUE(paren.ok()) << error_message(paren);

  TokenStream input = lex_ok("dyn A + B");
  Cursor c(input);
  // Called directly, the parser succeeds with `dyn A` and leaves the cursor on the `+`. Refusing
  // the rest is up to the caller.
  auto no_bounds = parse_type_no_bounds(c);
  ASSERT_TRUE(no_bounds.ok());
  EXPECT_TRUE(c.peek_punct('+'));
}

TEST(TypeForms, ImplTraitBoundsIncludingPreciseCapture) {
  auto ty = parse_source("impl Fn(u8) -> u8 + Clone + 'a + use<'a, T, Self>",
                         parse_type);
  ASSERT_TRUE(ty.ok()) << error_message(ty);
  const TypeImplTrait* impl = ty->get<TypeImplTrait>();
  ASSERT_NE(impl, nullptr);
  // The `+` after `-> u8` starts the next bound of the `impl` and is not taken into the return
  // type of `Fn`. That gives four bounds: `Fn(u8) -> u8`, `Clone`, `'a` and `use<...>`.
  ASSERT_EQ(impl->bounds.size(), 4u);
  EXPECT_EQ(impl->bounds[0].kind, TypeParamBound::Kind::Trait);
  EXPECT_EQ(impl->bounds[2].kind, TypeParamBound::Kind::Lifetime);
  ASSERT_EQ(impl->bounds[3].kind, TypeParamBound::Kind::PreciseCapture);
  // `'a`, `T` and `Self` count alike as captured parameters.
  EXPECT_EQ(impl->bounds[3].capture->params.size(), 3u);
}

// `$t:ty` in every place a type stands: the invisible group is one
// operand (`&$t` with `$t = dyn A + Send` is a reference to the whole
// object type) and prints as it came.
TEST(TypeForms, SubstitutedTypesAreGroups) {
  // `t` has a `+` in it, so it shows whether the group keeps its bounds together. `v` stands for
  // `$u` and so gives a group inside a group.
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
  // Written out, `&dyn A + Send` would end before the `+`. In the group the reference covers the
  // whole type, and the group stays in the tree as a TypeGroup node of its own.
  auto reference = parse_all(substitute("&$t", fragments), parse_type);
  ASSERT_TRUE(reference.ok());
  const TypeGroup* group =
      reference->get<TypeReference>()->elem->get<TypeGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group->elem->get<TypeTraitObject>(), nullptr);
  auto nested = parse_all(substitute("$v", fragments), parse_type);
  ASSERT_TRUE(nested.ok());
  // `$v` leaves two TypeGroup layers, one for `v` and one for `u`, before the path `u8`. Code that
  // asks what a type is has to step through each of them.
  const TypeGroup* outer = nested->get<TypeGroup>();
  ASSERT_NE(outer, nullptr);
  const TypeGroup* inner = outer->elem->get<TypeGroup>();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(inner->elem->get<QualifiedPath>(), nullptr);
}

// The three fragments are an empty one, two types side by side, and a type followed by a comma.
// The parser must check that the group is used up after its one type, or the last two would pass.
TEST(TypeErrors, AnInvisibleGroupHoldsExactlyOneType) {
  for (const char* fragment : {"", "u8 u8", "u8,"}) {
    SCOPED_TRACE(fragment);
    EXPECT_FALSE(
        parse_all(substitute("&$t", {{"t", fragment}}), parse_type).ok());
  }
}

// A `*` must be followed by `const` or `mut`, so `*u8` fails before any type is read. Where a type
// is missing, a keyword found in its place is named in the message.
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
  // Each `&` nests one reference deeper but is a separate tree in a flat stream, so a tree's index
  // is also the number of `&` before it.
  std::string src(100000, '&');
  src += "u8";
  TokenStream input = lex_ok(src);
  auto ty = parse_all(input, parse_type);
  EXPECT_EQ(error_message(ty), "nesting is too deep");
  // The guard of the 257th `&` is the first one past the limit.
  EXPECT_EQ(error_span(ty), input[DepthGuard::kLimit].span());
}

TEST(TypeDepth, DeepSlicesFailAtTheLimit) {
  // Here the nesting is in the token stream itself, whose top level is one bracket group. No flat
  // index leads to the failing token, so only the message is compared.
  std::string src = std::string(100000, '[') + "u8" + std::string(100000, ']');
  TokenStream input = lex_ok(src);
  auto ty = parse_all(input, parse_type);
  EXPECT_EQ(error_message(ty), "nesting is too deep");
}

// Angle brackets form no groups, so the stream is flat and the depth arises only as type and path
// parsing call each other.
TEST(TypeDepth, DeepGenericArgumentsFailAtTheLimit) {
  std::string src;
  for (int i = 0; i < 100000; ++i) src += "Vec<";
  src += "u8";
  src += std::string(100000, '>');
  TokenStream input = lex_ok(src);
  auto ty = parse_all(input, parse_type);
  EXPECT_EQ(error_message(ty), "nesting is too deep");
}

// The counterpart to the tests above: the limit must not refuse ordinary code.
TEST(TypeDepth, ModerateNestingIsFine) {
  std::string src;
  for (int i = 0; i < 32; ++i) src += "Vec<";
  src += "u8";
  src += std::string(32, '>');
  EXPECT_TRUE(parse_source(src, parse_type).ok());
  // One `&` fewer than the limit, because the `u8` at the end is a type too: 255 references and
  // `u8` make 256 nested types.
  std::string refs = std::string(DepthGuard::kLimit - 1, '&') + "u8";
  EXPECT_TRUE(parse_source(refs, parse_type).ok());
}

}  // namespace
}  // namespace kalmo::syntax
