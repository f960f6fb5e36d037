// Function signatures: qualifiers, name, generics, parameters, return type,
// where clause, and what the entry-point expansion reads and changes.

#include <gtest/gtest.h>

#include "fragment_support.h"
#include "syntax/signature.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

// Each qualifier has an optional field of its own, and the printed order has to match the source.
// `unsafe` and `safe` share the `safety` field, so code that reads it must look at the text and
// not only at whether it is set.
TEST(SignatureTest, QualifiersInOrder) {
  TokenStream input = lex_ok("const async unsafe extern \"C\" fn f()");
  auto sig = parse_all(input, parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  EXPECT_TRUE(sig->constness.has_value());
  EXPECT_TRUE(sig->asyncness.has_value());
  EXPECT_EQ(sig->safety->text(), "unsafe");
  // The ABI name keeps its quotes, as it is the literal's source text.
  EXPECT_EQ(sig->abi->name->text(), "\"C\"");
  EXPECT_EQ(sig->ident.text(), "f");
  EXPECT_SAME_TREES(print_node(sig.value()), input);

  auto safe = parse_source("safe extern fn g()", parse_signature);
  ASSERT_TRUE(safe.ok()) << error_message(safe);
  EXPECT_EQ(safe->safety->text(), "safe");
  // A bare `extern` sets `abi` but leaves its name empty, so the two must be tested separately.
  EXPECT_FALSE(safe->abi->name.has_value());
}

// `default`/`final` and `gen` in their places; each one is kept.
TEST(SignatureTest, DefaultFinalAndGenQualifiers) {
  // A null `defaultness` means the field must be absent. Otherwise it is the expected word, since
  // `default` and `final` share one field. `gen` says whether a gen token must be found.
  struct Case {
    const char* src;
    const char* defaultness;
    bool gen;
  };
  const Case cases[] = {
      {"default async fn f()", "default", false},
      {"final const fn f()", "final", false},
      {"default async gen unsafe fn f()", "default", true},
      {"gen fn f()", nullptr, true},
      // Not qualifiers here: a function named `default`, a parameter `gen`.
      {"fn default(gen: u8)", nullptr, false},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << c.src << ": " << error_message(sig);
    if (c.defaultness) {
      ASSERT_TRUE(sig->defaultness.has_value()) << c.src;
      EXPECT_EQ(sig->defaultness->text(), c.defaultness);
    } else {
      EXPECT_FALSE(sig->defaultness.has_value()) << c.src;
    }
    EXPECT_EQ(sig->gen_token.has_value(), c.gen) << c.src;
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
}

// `&pin mut self`: `pin` and `mut` (or `const`) in their own fields.
TEST(SignatureTest, PinnedReceivers) {
  for (const char* src : {"fn f(&pin mut self)", "fn f(&'a pin const self)"}) {
    TokenStream input = lex_ok(src);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << src << ": " << error_message(sig);
    const Receiver* receiver = sig->inputs[0].node.get_if<Receiver>();
    ASSERT_NE(receiver, nullptr) << src;
    EXPECT_EQ(receiver->pin_token->text(), "pin");
    // In the second source this field holds `const`. For a pinned receiver its presence alone
    // therefore does not mean the receiver is mutable.
    EXPECT_TRUE(receiver->mut_token.has_value());
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
}

// Fragments that macro_rules hands over in invisible groups, read where the
// same tokens written out are: `$l:lifetime` in generics, references,
// bounds, where clauses, `for<>` and the receiver, `$abi:literal` after
// `extern`, `$n:literal` and `$b:block` as const arguments. Each prints
// back as it came.
TEST(SignatureTest, FragmentsWhereTheirTokensCouldStand) {
  // `fwd` is defined through `$l`, so its lifetime sits in a group within a group. `neg` puts two
  // tokens, the minus and the number, into one group that must be read as a single constant.
  const Fragments fragments = {{"l", "'a"},       {"m", "'b"}, {"fwd", "$l"},
                               {"abi", "\"C\""},  {"n", "3"},  {"neg", "-1"},
                               {"b", "{ N + 1 }"}};
  const char* const cases[] = {
      "fn f<$l, $m: $l, T: $l + Tr<$l>>(x: &$l T, y: &$m mut u8)",
      "fn f(&$l self, x: &$fwd u8)",
      "fn f(&$l mut self)",
      "fn f(&$l pin mut self)",
      "fn f<T>() where $l: $m, T: $l + for<$m> Fn(&$m u8), for<$m> &$m T: Tr",
      "fn f(x: impl Tr + $l, y: &dyn Tr<$l>) -> impl Sized + use<$l>",
      "extern $abi fn f(g: extern $abi fn(u8) -> u8)",
      "fn f(a: Array<$n>, b: Array<$b>, c: Array<$neg>, d: Array<{ $n }>)",
  };
  // The sources go through substitute instead of lex_ok, which turns each `$name` into its group
  // before the parser sees the stream.
  for (const char* source : cases) {
    SCOPED_TRACE(source);
    TokenStream input = substitute(source, fragments);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << error_message(sig);
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
  // The lifetime inside its group is the lifetime: a receiver reads it.
  auto sig =
      parse_all(substitute("fn f(&$fwd self)", fragments), parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  const Receiver* receiver = sig->inputs[0].node.get_if<Receiver>();
  ASSERT_NE(receiver, nullptr);
  // The receiver used `$fwd`, so the name `a` was reached through both layers of groups.
  EXPECT_EQ(receiver->lifetime->name(), "a");
  // A type is no const argument, nor is a literal followed by more.
  EXPECT_FALSE(parse_all(substitute("fn f(a: Array<$t>)", {{"t", "u8 u8"}}),
                         parse_signature)
                   .ok());
}

// The list of expected words shrinks as qualifiers are read: after `unsafe` only `extern` and `fn`
// remain, and after `async` the list starts at `unsafe`. `default`, `final` and `gen` are accepted
// in their places but these messages do not list them.
TEST(SignatureTest, QualifiersOutOfOrderAreRejectedWithWhatCouldCome) {
  EXPECT_EQ(error_message(parse_source("unsafe async fn f()", parse_signature)),
            "expected one of: `extern`, `fn`");
  EXPECT_EQ(
      error_message(parse_source("struct S", parse_signature)),
      "expected one of: `const`, `async`, `unsafe`, `safe`, `extern`, `fn`");
  EXPECT_EQ(error_message(parse_source("async move fn f()", parse_signature)),
            "expected one of: `unsafe`, `safe`, `extern`, `fn`");
  // A true keyword cannot be the function's name, unlike `default`, which the qualifier test above
  // accepts as one.
  EXPECT_EQ(error_message(parse_source("fn match()", parse_signature)),
            "expected identifier, found keyword `match`");
  // After the name either generics or the parameter list may come, so the message offers both.
  EXPECT_EQ(error_message(parse_source("fn f", parse_signature)),
            "unexpected end of input, expected one of: `<`, parentheses");
}

TEST(SignatureTest, AsyncCanBeClearedAndTheRestPrintsWithItsSpans) {
  TokenStream input = lex_ok("async fn main() -> Result<(), E> where E: Debug");
  auto parsed = parse_all(input, parse_signature);
  ASSERT_TRUE(parsed.ok()) << error_message(parsed);
  // The signature is taken out of the result to get an object that can be changed.
  Signature sig = parsed.take();
  // Printing follows the fields, so emptying this one is enough to drop the `async` token.
  sig.asyncness.reset();
  // `async` is the first token tree, so everything from the second one on must come back as it
  // was.
  std::vector<TokenTree> without_async(input.begin() + 1, input.end());
  EXPECT_SAME_TREES(print_node(sig), TokenStream(without_async));
}

TEST(SignatureTest, ReturnTypeWithoutTheArrow) {
  TokenStream input = lex_ok("fn f() -> impl Iterator<Item = u8> + '_");
  auto sig = parse_all(input, parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  ASSERT_TRUE(sig->output.has_value());
  // The arrow is kept as two puncts, `-` and `>`.
  EXPECT_EQ(sig->output->arrow.puncts.size(), 2u);
  // The type alone, as the expansion interpolates it.
  std::vector<TokenTree> type_trees(input.begin() + 5, input.end());
  EXPECT_SAME_TREES(print_node(*sig->output->ty), TokenStream(type_trees));

  auto none = parse_source("fn f()", parse_signature);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->output.has_value());
}

TEST(SignatureTest, ReceiverForms) {
  // The flags tell which optional parts of the receiver must be set: `&`, a lifetime, `mut`, and a
  // type written after a colon. `mutable_` has its underscore because `mutable` is a C++ keyword.
  struct Case {
    const char* src;
    bool reference;
    bool lifetime;
    bool mutable_;
    bool typed;
  };
  const Case cases[] = {
      {"fn f(self)", false, false, false, false},
      {"fn f(mut self)", false, false, true, false},
      {"fn f(&self)", true, false, false, false},
      {"fn f(&mut self)", true, false, true, false},
      {"fn f(&'a self)", true, true, false, false},
      {"fn f(&'a mut self, x: u8)", true, true, true, false},
      {"fn f(self: Box<Self>)", false, false, false, true},
      {"fn f(mut self: Pin<&mut Self>)", false, false, true, true},
      {"fn f(#[attr] self)", false, false, false, false},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << c.src << ": " << error_message(sig);
    ASSERT_TRUE(sig->has_receiver()) << c.src;
    const Receiver* receiver = sig->inputs[0].node.get_if<Receiver>();
    ASSERT_NE(receiver, nullptr) << c.src;
    const Receiver& r = *receiver;
    // Only a `&` written before `self` counts here. In `mut self: Pin<&mut Self>` the reference is
    // part of the type, so this flag is false while `mut` and the type are both set.
    EXPECT_EQ(r.and_token.has_value(), c.reference) << c.src;
    EXPECT_EQ(r.lifetime.has_value(), c.lifetime) << c.src;
    EXPECT_EQ(r.mut_token.has_value(), c.mutable_) << c.src;
    EXPECT_EQ(r.ty.has_value(), c.typed) << c.src;
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
}

// A later `self` gets a message of its own. The shorthand `&self` cannot also carry a type, and
// only one `&` may stand before `self`.
TEST(SignatureTest, ReceiverIsOnlyTheFirstParameterAndHasOneShape) {
  EXPECT_EQ(error_message(parse_source("fn f(x: u8, self)", parse_signature)),
            "unexpected `self` parameter: `self` must be the first parameter");
  EXPECT_FALSE(parse_source("fn f(&self: Self)", parse_signature).ok());
  EXPECT_FALSE(parse_source("fn f(&&self)", parse_signature).ok());
  // `self::T: u8` is a path pattern, not a receiver.
  auto path = parse_source("fn f(self::T: u8)", parse_signature);
  ASSERT_TRUE(path.ok()) << error_message(path);
  // Seeing `self` is not enough to decide: the `::` after it makes this an ordinary typed
  // parameter.
  EXPECT_FALSE(path->has_receiver());
}

TEST(SignatureTest, ParametersPatternsAndVariadics) {
  TokenStream input = lex_ok(
      "unsafe extern \"C\" fn f(#[a] (x, y): (u8, u8), _: u8, mut z: impl "
      "Trait, args: ...)");
  auto sig = parse_all(input, parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  // The variadic `args: ...` counts as a parameter, which gives 4 and not 3.
  EXPECT_EQ(sig->param_count(), 4u);
  EXPECT_FALSE(sig->has_receiver());
  // A parameter node holds either a Receiver or a TypedArg, and get_if gives null for the one it
  // does not hold, hence the check before use.
  const TypedArg* typed = sig->inputs[0].node.get_if<TypedArg>();
  ASSERT_NE(typed, nullptr);
  const TypedArg& first = *typed;
  EXPECT_EQ(first.attrs.size(), 1u);
  EXPECT_TRUE(sig->inputs[3].is_variadic());
  EXPECT_SAME_TREES(print_node(sig.value()), input);

  // A variadic may also come without a pattern and a colon, as a bare `...`.
  auto bare = parse_source("fn f(x: u8, ...)", parse_signature);
  ASSERT_TRUE(bare.ok()) << error_message(bare);
  EXPECT_TRUE(bare->inputs[1].is_variadic());
}

TEST(SignatureTest, ParameterErrors) {
  // The input that ends here is the content of the parentheses: nothing follows `x` inside the
  // group, so the message speaks of the end even though the group itself is closed.
  EXPECT_EQ(error_message(parse_source("fn f(x)", parse_signature)),
            "unexpected end of input, expected `:`");
  TokenStream input = lex_ok("fn f(x: u8 y: u8)");
  auto sig = parse_all(input, parse_signature);
  EXPECT_EQ(error_message(sig), "expected `,`");
  EXPECT_EQ(error_span(sig), find_token(input, "y")->span());
  // Alternatives joined by `|` are accepted as a parameter pattern only inside parentheses.
  EXPECT_FALSE(parse_source("fn f(a | b: u8)", parse_signature).ok());
  EXPECT_TRUE(parse_source("fn f((a | b): u8)", parse_signature).ok());
}

TEST(SignatureTest, GenericsAndWhereClauseAroundTheParameters) {
  TokenStream input = lex_ok(
      "fn f<'a, T: Clone, const N: usize>(x: &'a [T; N]) -> &'a T where T: "
      "Copy, for<'b> &'b T: "
      "Sized { }");
  // A cursor is used directly because the body follows the signature, and a check that the whole
  // stream was read would fail on it.
  Cursor c(input);
  auto sig = parse_signature(c);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  EXPECT_EQ(sig->generics.params.size(), 3u);
  ASSERT_TRUE(sig->where_clause.has_value());
  // The predicates are `T: Copy` and `for<'b> &'b T: Sized`. The comma between them does not end
  // the clause.
  EXPECT_EQ(sig->where_clause->predicates.size(), 2u);
  // The where clause stops before the braces and leaves the body for the caller.
  EXPECT_TRUE(c.peek_group(Delimiter::Brace));
}

TEST(SignatureTest, NoParametersCountsZero) {
  auto sig = parse_source("fn main()", parse_signature);
  ASSERT_TRUE(sig.ok());
  EXPECT_EQ(sig->param_count(), 0u);
  // With an empty parameter list there is no first input to look at, and the answer must simply be
  // false.
  EXPECT_FALSE(sig->has_receiver());
}

}  // namespace
}  // namespace kalmo::syntax
