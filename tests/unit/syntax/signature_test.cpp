// Function signatures: qualifiers, name, generics, parameters, return type,
// where clause, and what the entry-point expansion reads and changes.

#include "syntax/signature.h"

#include <gtest/gtest.h>

#include "fragment_support.h"
#include "support/syntax/queries.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

TEST(SignatureTest, QualifiersInOrder) {
  TokenStream input = lex_ok("const async unsafe extern \"C\" fn f()");
  auto sig = parse_all(input, parse_signature);
  // A failed result holds no signature, so the test stops here before `sig->` reads one.
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  EXPECT_TRUE(sig->constness.has_value());
  EXPECT_TRUE(sig->asyncness.has_value());
  EXPECT_EQ(sig->safety->text(), "unsafe");
  // The ABI range starts with `extern` itself, so the string is tree 1. The size is asserted first
  // because indexing a shorter range would read past its end.
  ASSERT_EQ(sig->abi.size(), 2u);
  EXPECT_EQ(sig->abi[1].text(), "\"C\"");
  EXPECT_EQ(sig->ident.text(), "f");
  // The comparison covers spans and punctuation spacing as well as text, so a qualifier that was
  // dropped, reordered or given a new span on printing fails here.
  EXPECT_SAME_TREES(print_node(sig.value()), input);

  auto safe = parse_source("safe extern fn g()", parse_signature);
  ASSERT_TRUE(safe.ok()) << error_message(safe);
  // `safe` and `unsafe` share one field, so having a value is not enough to tell them apart; the
  // text decides.
  EXPECT_EQ(safe->safety->text(), "safe");
  EXPECT_EQ(safe->abi.size(), 1u);  // `extern` alone
}

// `default`/`final` and `gen` in their places; each one is kept.
TEST(SignatureTest, DefaultFinalAndGenQualifiers) {
  struct Case {
    const char* src;
    // A null pointer means that no `default` or `final` may be recorded; otherwise this is the
    // text the token must have.
    const char* defaultness;
    bool gen;
  };
  // In `fn default(gen: u8)` both words stand after `fn`, where qualifiers are no longer read, so
  // neither may end up in a qualifier field.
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

// `&pin mut self`, `&'a pin const self`: receivers, whole.
TEST(SignatureTest, PinnedReceivers) {
  for (const char* src : {"fn f(&pin mut self)", "fn f(&'a pin const self)"}) {
    TokenStream input = lex_ok(src);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << src << ": " << error_message(sig);
    ASSERT_TRUE(has_receiver(sig.value())) << src;
    // The top-level trees are `fn`, `f` and the parentheses, so `input[2].stream()` is the
    // parameter list. The receiver is its sole entry and must therefore cover the list from end to
    // end, `pin` included.
    EXPECT_SAME_TREES(print_node(sig->inputs[0]), input[2].stream());
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
  // `pin` alone is a type's name: `&pin self` is no receiver.
  EXPECT_FALSE(parse_source("fn f(&pin self)", parse_signature).ok());
}

// Fragments that macro_rules hands over in invisible groups, read where the
// same tokens written out are: `$l:lifetime` in generics, references,
// bounds, where clauses, `for<>` and the receiver, `$abi:literal` after
// `extern`, `$n:literal` and `$b:block` as const arguments. Each prints
// back as it came.
TEST(SignatureTest, FragmentsWhereTheirTokensCouldStand) {
  // `fwd` stands for `$l`, which gives a group inside a group, as when one macro passes a fragment
  // on to another. `neg` holds two tokens, `-` and `1`, that have to be taken together as one
  // const argument.
  const Fragments fragments = {{"l", "'a"},       {"m", "'b"}, {"fwd", "$l"},
                               {"abi", "\"C\""},  {"n", "3"},  {"neg", "-1"},
                               {"b", "{ N + 1 }"}};
  // `Array<$b>` and `Array<{ $n }>` are different inputs: in the first the braces are inside the
  // invisible group, in the second they are written around it.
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
  for (const char* source : cases) {
    SCOPED_TRACE(source);
    TokenStream input = substitute(source, fragments);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << error_message(sig);
    // An invisible group counts as a tree with its own delimiter and span, so a parser that kept
    // just the group's contents would fail this comparison even though the visible text is the
    // same.
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
  // The lifetime inside its group is the lifetime: a receiver reads it.
  auto sig =
      parse_all(substitute("fn f(&$fwd self)", fragments), parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  ASSERT_TRUE(has_receiver(sig.value()));
  // Written out, `&'a self` is four trees, since `'` and `a` count separately. Here the nested
  // groups stand as one tree in the lifetime's place, which makes three.
  EXPECT_EQ(sig->inputs[0].tokens.size(), 3u);  // `&`, the group, `self`
  // A type is no const argument, nor is a literal followed by more.
  EXPECT_FALSE(parse_all(substitute("fn f(a: Array<$t>)", {{"t", "u8 u8"}}),
                         parse_signature)
                   .ok());
}

// The list in the message follows the position reached. Once `unsafe` is read, `async` can no
// longer come, so just `extern` and `fn` remain.
TEST(SignatureTest, QualifiersOutOfOrderAreRejectedWithWhatCouldCome) {
  EXPECT_EQ(error_message(parse_source("unsafe async fn f()", parse_signature)),
            "expected one of: `extern`, `fn`");
  // With nothing read yet the list starts at `const`. `default`, `final` and `gen` are accepted by
  // the parser but are not named in this message.
  EXPECT_EQ(
      error_message(parse_source("struct S", parse_signature)),
      "expected one of: `const`, `async`, `unsafe`, `safe`, `extern`, `fn`");
  EXPECT_EQ(error_message(parse_source("async move fn f()", parse_signature)),
            "expected one of: `unsafe`, `safe`, `extern`, `fn`");
  // A word that cannot be a name is reported together with what was found, unlike the lists of
  // alternatives above.
  EXPECT_EQ(error_message(parse_source("fn match()", parse_signature)),
            "expected identifier, found keyword `match`");
  EXPECT_EQ(error_message(parse_source("fn f", parse_signature)),
            "unexpected end of input, expected one of: `<`, parentheses");
}

TEST(SignatureTest, AsyncCanBeClearedAndTheRestPrintsWithItsSpans) {
  TokenStream input = lex_ok("async fn main() -> Result<(), E> where E: Debug");
  auto parsed = parse_all(input, parse_signature);
  ASSERT_TRUE(parsed.ok()) << error_message(parsed);
  // The signature is taken out of the result as a value of its own, so a field can be changed
  // before it is printed.
  Signature sig = parsed.take();
  sig.asyncness.reset();
  // `async` is exactly the first tree, so the expected output is the input from index 1 on. Those
  // trees keep their original spans, so clearing the qualifier must not respan the rest.
  Vec<TokenTree> without_async(input.begin() + 1, input.end());
  EXPECT_SAME_TREES(print_node(sig), TokenStream(without_async));
}

TEST(SignatureTest, ReturnTypeWithoutTheArrow) {
  TokenStream input = lex_ok("fn f() -> impl Iterator<Item = u8> + '_");
  auto sig = parse_all(input, parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  ASSERT_FALSE(sig->output.empty());
  // `fn`, `f` and `()` are trees 0 to 2, and the arrow is two puncts at 3 and 4. `output` begins
  // at 3 and so includes the arrow, while `output_type()` begins at 5, at `impl`.
  EXPECT_SAME_TREES(
      print_node(sig->output),
      TokenStream(Vec<TokenTree>(input.begin() + 3, input.end())));
  // The type alone, as the expansion interpolates it.
  Vec<TokenTree> type_trees(input.begin() + 5, input.end());
  EXPECT_SAME_TREES(print_node(sig->output_type()), TokenStream(type_trees));

  auto none = parse_source("fn f()", parse_signature);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->output.empty());
  // With no arrow to skip, `output_type()` has to give an empty range too instead of cutting into
  // nothing.
  EXPECT_TRUE(none->output_type().empty());
}

TEST(SignatureTest, ReceiverForms) {
  struct Case {
    const char* src;
    size_t trees;  // the receiver's, attributes included
  };
  // A lifetime counts as two trees and a bracket group as one, so `&'a mut self` is 5 and `#[attr]
  // self` is 3. `self: Box<Self>` gives 6: `self`, `:`, `Box`, `<`, `Self`, `>`.
  const Case cases[] = {
      {"fn f(self)", 1},
      {"fn f(mut self)", 2},
      {"fn f(&self)", 2},
      {"fn f(&mut self)", 3},
      {"fn f(&'a self)", 4},
      {"fn f(&'a mut self, x: u8)", 5},
      {"fn f(self: Box<Self>)", 6},
      {"fn f(mut self: Pin<&mut Self>)", 9},
      {"fn f(#[attr] self)", 3},
  };
  for (const Case& c : cases) {
    TokenStream input = lex_ok(c.src);
    auto sig = parse_all(input, parse_signature);
    ASSERT_TRUE(sig.ok()) << c.src << ": " << error_message(sig);
    ASSERT_TRUE(has_receiver(sig.value())) << c.src;
    // Cutting the list at `c.trees` leaves out what follows the receiver, such as `, x: u8`, so a
    // receiver that ran on past its comma would be noticed.
    const TokenStream& params = input[2].stream();
    EXPECT_SAME_TREES(
        print_node(sig->inputs[0]),
        TokenStream(Vec<TokenTree>(params.begin(), params.begin() + c.trees)))
        << c.src;
    EXPECT_SAME_TREES(print_node(sig.value()), input);
  }
}

TEST(SignatureTest, ReceiverIsOnlyTheFirstParameterAndHasOneShape) {
  EXPECT_EQ(error_message(parse_source("fn f(x: u8, self)", parse_signature)),
            "unexpected `self` parameter: `self` must be the first parameter");
  // A type may follow a plain `self`, as in `self: Box<Self>`, but not the `&self` shorthand, and
  // the shorthand takes a single `&`.
  EXPECT_FALSE(parse_source("fn f(&self: Self)", parse_signature).ok());
  EXPECT_FALSE(parse_source("fn f(&&self)", parse_signature).ok());
  // `self::T: u8` is a path pattern, not a receiver.
  auto path = parse_source("fn f(self::T: u8)", parse_signature);
  ASSERT_TRUE(path.ok()) << error_message(path);
  // The parameter begins with the token `self`, so the first token alone does not make a receiver;
  // the `::` after it has to be taken into account.
  EXPECT_FALSE(has_receiver(path.value()));
}

TEST(SignatureTest, ParametersPatternsAndVariadics) {
  TokenStream input = lex_ok(
      "unsafe extern \"C\" fn f(#[a] (x, y): (u8, u8), _: u8, mut z: impl "
      "Trait, args: ...)");
  auto sig = parse_all(input, parse_signature);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  // The variadic `args: ...` is counted as a parameter like the other three, which is why it is
  // found at index 3 below.
  EXPECT_EQ(sig->param_count(), 4u);
  EXPECT_FALSE(has_receiver(sig.value()));
  EXPECT_EQ(sig->inputs[0].kind, FnArg::Kind::Typed);
  // `#[a]` `(x, y)` `:` `(u8, u8)`: the attributes belong to the parameter.
  EXPECT_EQ(sig->inputs[0].tokens.size(), 5u);
  EXPECT_EQ(sig->inputs[1].kind, FnArg::Kind::Typed);
  EXPECT_TRUE(is_variadic(sig->inputs[3]));
  EXPECT_SAME_TREES(print_node(sig.value()), input);

  auto bare = parse_source("fn f(x: u8, ...)", parse_signature);
  ASSERT_TRUE(bare.ok()) << error_message(bare);
  // Without a name the `...` is still an entry of its own in `inputs`.
  EXPECT_TRUE(is_variadic(bare->inputs[1]));
}

TEST(SignatureTest, ParameterErrors) {
  // The closing parenthesis ends the tokens the parameter parser can see, so a missing `:` is
  // reported as the end of the input.
  EXPECT_EQ(error_message(parse_source("fn f(x)", parse_signature)),
            "unexpected end of input, expected `:`");
  TokenStream input = lex_ok("fn f(x: u8 y: u8)");
  auto sig = parse_all(input, parse_signature);
  EXPECT_EQ(error_message(sig), "expected `,`");
  // The error sits on the token found where the comma should be. `y` occurs once in the source, so
  // the lookup cannot pick another one.
  EXPECT_EQ(error_span(sig), find_token(input, "y")->span());
  // An or-pattern is refused at the top level of a parameter and accepted once it is wrapped in
  // parentheses.
  EXPECT_FALSE(parse_source("fn f(a | b: u8)", parse_signature).ok());
  EXPECT_TRUE(parse_source("fn f((a | b): u8)", parse_signature).ok());
}

TEST(SignatureTest, GenericsAndWhereClauseAroundTheParameters) {
  TokenStream input = lex_ok(
      "fn f<'a, T: Clone, const N: usize>(x: &'a [T; N]) -> &'a T where T: "
      "Copy, for<'b> &'b T: "
      "Sized { }");
  // The signature is read from a cursor directly, because `parse_all` runs over the whole stream
  // and the body's braces are meant to stay behind.
  Cursor c(input);
  auto sig = parse_signature(c);
  ASSERT_TRUE(sig.ok()) << error_message(sig);
  // The count is `<`, `'`, `a`, `,`, `T`, `:`, `Clone`, `,`, `const`, `N`, `:`, `usize`, `>`: both
  // angle brackets belong to the range.
  EXPECT_EQ(sig->generics.size(), 13u);  // `<` … `>`
  EXPECT_TRUE(sig->generics[0].is_punct('<'));
  EXPECT_TRUE(sig->where_clause[0].is_keyword("where"));
  // The clause must end at its last bound. If it took in the braces, the check for an unread body
  // below would fail as well.
  EXPECT_TRUE(
      sig->where_clause[sig->where_clause.size() - 1].is_keyword("Sized"));
  EXPECT_TRUE(c.peek_group(Delimiter::Brace));
}

TEST(SignatureTest, NoParametersCountsZero) {
  auto sig = parse_source("fn main()", parse_signature);
  ASSERT_TRUE(sig.ok());
  EXPECT_EQ(sig->param_count(), 0u);
  // There is no first parameter to look at here, so the query has to answer false for an empty
  // list.
  EXPECT_FALSE(has_receiver(sig.value()));
}

}  // namespace
}  // namespace kalmo::syntax
