/*
 * Checks the token printer in two ways: printed text must lex back to the same trees, and chosen
 * sources must come out in an exact layout. Most streams come from `lex_ok`; streams that no
 * source text would give are put together with `TokenBuilder`. Where tokens are compared rather
 * than text, `lex_exact` reads the printed text again and `exact_tokens` writes both sides in the
 * same form, spacing included.
 */
#include "support/tokens/printer.h"

#include <gtest/gtest.h>

#include <string>

#include "builder/token_builder.h"
#include "support/tokens/lexer.h"
#include "test_support.h"

namespace kalmo {
namespace {

// Returns a lexing failure as text instead of failing the test itself. The caller's comparison
// then fails and shows the error with its position beside the expected tokens.
std::string lex_exact(const std::string& text) {
  LexResult result = lex_with_span(text, Span::call_site());
  if (!result.ok()) {
    const LexError& error = result.error();
    return "lex error " + std::to_string(error.line) + ":" +
           std::to_string(error.column) + ": " + std::string(error.message);
  }
  return exact_tokens(result.tokens());
}

class PrintsBack : public ::testing::TestWithParam<const char*> {};

// Printing and lexing again gives the same trees, spacing included, with
// doc attributes printed as attributes and as comments.
TEST_P(PrintsBack, SameTokensAfterRelexing) {
  TokenStream tokens = lex_ok(GetParam());
  // Both modes start from the same trees, so a doc attribute printed as a comment must lex back to
  // the very literal it came from.
  for (DocComments docs :
       {DocComments::kAsAttributes, DocComments::kAsComments}) {
    std::string printed = print_tokens(tokens, docs);
    EXPECT_EQ(lex_exact(printed), exact_tokens(tokens)) << "printed:\n"
                                                        << printed;
  }
}

// Many sources hold neighbours that would change if printed without a space: `a / / b` would
// become a line comment and `a / * b` would open a block comment. Others hold joint operators such
// as `>>=` that must not be pulled apart, because the comparison includes spacing.
INSTANTIATE_TEST_SUITE_P(
    Sources, PrintsBack,
    ::testing::Values(
        "fn main() { let x: u32 = 1.0f32 as u32; 'a: loop { break 'a; } }",
        "pub(crate) async fn f<'a, T: Clone + 'a>(x: &'a T) -> Result<(), E> "
        "where T: Send { x.clone().0.1; Ok(()) }",
        "a::b::<C>::d(); ::core::compile_error! { \"m\" } x?; y?.z",
        "a => b -> c ..= d += e <<= f >>= g != h && i || j :: k",
        "a - -b; *&x; !y; & 'a T; &mut self; - 1; !x.y; a & b; c * d",
        "#[doc = \" d\"] #![allow(x)] #[cfg(all())] struct S { a: u8, b: u8 }",
        "match x { A => 1, B(y) => { y } _ => 2, }",
        "if a { b } else if c { d } else { e } let v = S { a }.f();",
        "1. ; 1 .foo; 1..2; x.0; t.0.1; 1.0.max(2.0)",
        "r#type r#fn 'r#a \"s\\\"\" r#\"x\"# b'\\'' c\"c\" 'x' '\\n'",
        "macro_rules! m { ($x:expr) => { $x + 1 }; } m!(2); v![1, 2]",
        "impl<T> Tr for S<T> { type A = u8; const B: u8 = 1; fn f(&self) {} }",
        "a / / b; a / * b; x */ y; a/b",
        "let f = |a, b| a + b; let g = move || {}; f(1, 2)", "ünïcödé + 日本語",
        "fn f<'a, T>(x: &'a T) -> Pin<&mut dyn Future<Output = ()>> {} "
        "Vec::<u8>::new(); a << b; a <= b; a<-b; x <<= 1; a<b>c; S<T>{}",
        "struct S { a: u8, b: HashMap<u8, u8> } impl<T> Tr for S<T> {}",
        "0x1f .max(); 1u8 .max(); 1.5.max(); \"s\".len(); 'c'.f()",
        "x;; y; a;#[b] c,, d",
        "\n#!= x",  // not a shebang where it stands, nor when printed
        "\n#! [x]",
        "let x: &dyn ::core::any::Any = &1; return ::std::f(); &mut ::a::B",
        "//! inner\n/// outer \"q\" 'a' \\ \t tab\nfn f(/// p\n x: u8) {}",
        "struct S { /// a\n a: u8, /** b\n c */ b: u8 } /// x\nx",
        "#[doc = \"it's\"] #[doc = \"/x\"] #[doc = r\"raw\"] #[doc = "
        "\"\\u{1}\"] m!(/// d\n)",
        "/// \xc2\x85\n#![doc = \"/\"] #[doc(hidden)] #[r#doc = \"x\"]"));

// Doc attributes print as the comments they came from where such a comment
// gives back the same literal; any other stays an attribute.
TEST(Printer, DocCommentsAsLines) {
  // The last two attributes can't become comments. `/// it's` would lex to `it\'s`, a different
  // literal text, and `///` followed by `/x` would be `////x`, a plain comment that yields no
  // token.
  TokenStream tokens = lex_ok(
      "//! Inner.\n/// Outer 'q'.\nstruct S { /// Field.\n a: u8 }\n"
      "#[doc = \"it's\"] #[doc = \"/x\"] fn f() {}");
  // The struct is spread over lines although it has a single short field: `///` runs to the end of
  // its line and would swallow the field and the closing brace.
  EXPECT_EQ(print_tokens(tokens, DocComments::kAsComments),
            "//! Inner.\n"
            "/// Outer 'q'.\n"
            "struct S {\n"
            "    /// Field.\n"
            "    a: u8\n"
            "}\n"
            "#[doc = \"it's\"]\n"
            "#[doc = \"/x\"]\n"
            "fn f() {}");
}

TEST(Printer, LaysOutItemsAndBlocks) {
  // A body with statements gets a line for each, while the `async` block and the `if` arms, with
  // one short expression each, stay on the line.
  EXPECT_EQ(print_tokens(lex_ok(
                "#[inline] fn main() { let body = async { run().await }; "
                "if x { y } else { z } } fn g() {}")),
            "#[inline]\n"
            "fn main() {\n"
            "    let body = async { run().await };\n"
            "    if x { y } else { z }\n"
            "}\n"
            "fn g() {}");
  EXPECT_EQ(print_tokens(lex_ok("::core::compile_error! { \"message\" }")),
            "::core::compile_error! { \"message\" }");
  // The `<` of `f<'a, T>` and the one in `a < b` are the same kind of token, yet the first prints
  // tight and the second with spaces around it.
  EXPECT_EQ(print_tokens(lex_ok(
                "fn f<'a, T>(x: &'a T) -> Pin<&mut dyn Future<Output = ()>> "
                "{ Vec::<u8>::new(); if a < b { c } }")),
            "fn f<'a, T>(x: &'a T) -> Pin<&mut dyn Future<Output = ()>> {\n"
            "    Vec::<u8>::new();\n"
            "    if a < b { c }\n"
            "}");
  // Short field lists stay on one line, long ones get one line per field.
  EXPECT_EQ(print_tokens(lex_ok("struct S { a: u8, b: HashMap<u8, u8> }")),
            "struct S { a: u8, b: HashMap<u8, u8> }");
  // The comma inside `HashMap<u8, u8>` does not end a field. No comma is added after the last
  // field, since that would be a new token.
  EXPECT_EQ(print_tokens(lex_ok("struct S { a: u8, b: HashMap<u8, u8>, c: "
                                "Vec<Option<u8>> }")),
            "struct S {\n"
            "    a: u8,\n"
            "    b: HashMap<u8, u8>,\n"
            "    c: Vec<Option<u8>>\n"
            "}");
  // The arm ending in `}` has no comma in the source and gets none, but the next arm still starts
  // on a new line.
  EXPECT_EQ(print_tokens(lex_ok("match x { A => { f(); } B => 2, }")),
            "match x {\n"
            "    A => {\n"
            "        f();\n"
            "    }\n"
            "    B => 2,\n"
            "}");
}

// `dyn::core::Any` lexes the same but reads as a path starting at `dyn`.
TEST(Printer, KeepsAPathAfterAKeywordApart) {
  EXPECT_EQ(print_tokens(lex_ok("&dyn ::core::any::Any")),
            "&dyn ::core::any::Any");
  EXPECT_EQ(print_tokens(lex_ok("return ::std::f()")), "return ::std::f()");
  // After an ordinary name `::` continues the path, so no space goes in.
  EXPECT_EQ(print_tokens(lex_ok("a::b::c")), "a::b::c");
}

TEST(Printer, KeepsOperatorsOfGeneratedTokensApart) {
  TokenBuilder b;
  // Joint `/` before `/` or `*` would open a comment; alone `=` before `>`
  // must not become `=>`.
  b.punct('/', Spacing::Joint).punct('/').ident("x");
  b.punct('/', Spacing::Joint).punct('*').ident("y");
  b.punct('=').punct('>');
  // A lone `'` can't survive: followed by a name it lexes as a lifetime, so it comes back joint,
  // as `'~ a` in the expected text.
  b.punct('\'', Spacing::Alone).ident("a");
  // Printed without a space these three tokens would read as the single literal `1.5`.
  b.literal("1").punct('.').literal("5");
  TokenStream tokens = std::move(b).build();
  std::string printed = print_tokens(tokens);
  // Compared with a written-out string and not with `exact_tokens(tokens)`, because spacing may
  // change here: the joint `/` before `/` comes back as a lone one. Keeping the tokens apart
  // matters more than keeping them joint.
  EXPECT_EQ(lex_exact(printed), "/ / x / * y = > '~ a 1 . 5")
      << "printed: " << printed;
}

TEST(Printer, RawIdentifiersAndNoneGroups) {
  TokenBuilder b;
  // A group without delimiters prints only its contents, and the raw name keeps its `r#`, without
  // which it would be the keyword `type`.
  b.raw_ident("type").group(Delimiter::None, [](TokenBuilder& in) {
    in.ident("a").punct('+').ident("b");
  });
  EXPECT_EQ(print_tokens(std::move(b).build()), "r#type a + b");
}

TEST(Printer, HundredThousandNestedGroups) {
  constexpr size_t kDepth = 100000;
  std::string text = std::string(kDepth, '[') + "x" + std::string(kDepth, ']');
  TokenStream tokens = lex_ok(text);
  // Nested brackets print without any added space or line break, so the text itself can be
  // compared.
  EXPECT_EQ(print_tokens(tokens), text);
  std::string braces = std::string(kDepth, '{') + std::string(kDepth, '}');
  std::string printed = print_tokens(lex_ok(braces));
  // For braces only the tokens are compared, which leaves the printer free to choose where lines
  // break.
  EXPECT_EQ(lex_exact(printed), exact_tokens(lex_ok(braces)));
}

}  // namespace
}  // namespace kalmo
