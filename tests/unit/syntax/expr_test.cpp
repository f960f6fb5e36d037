// Expressions: which forms the grammar accepts (each printing back exactly
// the trees it was read from), where an expression ends, literal
// expressions, spans, errors and deep nesting. Precedence and
// associativity show in where operands end and in which chains are
// refused; the rustc-recorded corpus (tests/data/syntax/expr.txt) holds
// the rest.

#include <gtest/gtest.h>

#include <string>

#include "support/syntax/parse_forms.h"
#include "syntax/all_nodes.h"
#include "syntax/parse.h"
#include "syntax_test_support.h"
#include "test_support.h"

namespace kalmo::syntax {
namespace {

Result<TokenRange> parse_whole(const TokenStream& tokens) {
  return parse_all(tokens, parse_expr);
}

// Every form of operator, postfix and atom: accepted, read to the end, and
// printed back tree for tree.
TEST(SyntaxExpr, EveryFormIsReadWholeAndPrintsBack) {
  const char* const cases[] = {
      "1 + 2 * 3 - 4",
      "a - b - c",
      "a / b % c * d",
      "a << b + c",
      "a & b | c ^ d",
      "a == b & c",
      "a || b && c || d",
      "a = b = c",
      "a += b <<= c",
      "x = a || b",
      "a >>= 1",
      "a >= b",
      "a < -1",
      "-x.f()",
      "-2.pow(2)",
      "*a?",
      "-x as u8 as u64",
      "&x as *const T",
      "!a == b",
      "&&x",
      "&&mut x",
      "&raw const x",
      "&raw mut x",
      "&raw",
      "a && &b",
      "a & &b",
      "..a == b",
      "x = 0..n",
      "a..",
      "..",
      "a..=b + 1",
      "a || b..c || d",
      "|x| x + 1",
      "a | || b",
      "|| || 1",
      "async move |x: u8, y| -> u8 { x }",
      "return a = b",
      "break 'a x + 1",
      "x as u8 > y",
      "x as Vec<u8>",
      "x.0.1",
      "x.0 .1",
      "a.await?.b",
      "f(a, b,)(c)[d]?",
      "v.iter::<u8>()",
      "<T as Tr>::f(1)",
      "a::b::<u8>",
      "m!(x) + m![y]",
      "S { a, b: 1, ..base }",
      "S { 0: x, .. }",
      "(1,)",
      "(1)",
      "()",
      "[1; N]",
      "[1, 2,]",
      "_ = f()",
      "#[a] 1 + 2",
      "'a: { 1 }",
      "unsafe { 1 } + const { 2 }",
      "async move {}",
      "if a {} else if b {} else {}",
      "if let Some(x) = y && let Ok(z) = x && z > 0 {}",
      "if (S {}) {}",
      "while i < n {}",
      "for x in 0.. {}",
      "'outer: loop {}",
      "match x { A | B if c => 1, _ => {} C => m!{}, }",
      "match x { _ if let Some(y) = z => 1 }",
      "match x { _ => {}.len() + 1 }",
      "yield",
      "continue 'a",
  };
  for (const char* source : cases) {
    TokenStream input = lex_ok(source);
    Result<TokenRange> e = parse_whole(input);
    ASSERT_TRUE(e.ok()) << source << ": " << e.error().message();
    EXPECT_SAME_TREES(print_node(e.value()), input);
  }
}

struct EndCase {
  const char* source;
  bool no_struct;
  size_t left;  // trees left after the expression
};

TEST(SyntaxExpr, StopsWhereTheExpressionEnds) {
  const EndCase cases[] = {
      {"a + b, c", false, 2},
      {"x => y", false, 3},
      {"a; b", false, 2},
      {"S { a: 1 } x", false, 1},
      // Without struct literals, `Path {` leaves the braces to the body.
      {"S { a: 1 }", true, 1},
      {"x == S {}", true, 1},
      {"0.. {}", true, 1},
      {"a || b {}", true, 1},
      // Inside a group the restriction is lifted.
      {"f(S {}) {}", true, 1},
      {"break {}", true, 1},
      {"|x| x {}", true, 1},
      // A `let` scrutinee binds tighter than `&&`, a range's end tighter
      // than `..`: what is left belongs to the enclosing construct.
      {"a..b..c", false, 3},
      {"a..b || c", false, 0},
      {"x as u8 .. y", false, 0},
  };
  for (const EndCase& c : cases) {
    TokenStream tokens = lex_ok(c.source);
    Cursor cursor(tokens);
    Result<TokenRange> e =
        c.no_struct ? parse_expr_no_struct(cursor) : parse_expr(cursor);
    ASSERT_TRUE(e.ok()) << c.source << ": " << e.error().message();
    EXPECT_EQ(cursor.remaining(), c.left) << c.source;
  }
}

TEST(SyntaxExpr, LiteralExpressions) {
  struct Case {
    const char* source;
    const char* literal;  // nullptr: not a literal expression
  };
  const Case cases[] = {
      {"4", "4"},          {"\"multi_thread\"", "\"multi_thread\""},
      {"b'x'", "b'x'"},    {"1.5f32", "1.5f32"},
      {"true", "true"},    {"false", "false"},
      {"-1", nullptr},     {"(4)", nullptr},
      {"2 + 2", nullptr},  {"a", nullptr},
      {"{ 4 }", nullptr},  {"[4]", nullptr},
      {"#[a] 4", nullptr}, {"r#true", nullptr},
  };
  for (const Case& c : cases) {
    Result<TokenRange> e = parse_whole(lex_ok(c.source));
    ASSERT_TRUE(e.ok()) << c.source << ": " << e.error().message();
    const TokenTree* token = literal_token(e.value());
    if (c.literal) {
      ASSERT_NE(token, nullptr) << c.source;
      EXPECT_EQ(token->text(), c.literal);
      EXPECT_SPAN_AT(token->span(), 1, 1);
    } else {
      EXPECT_EQ(token, nullptr) << c.source;
    }
  }
}

// A `$l:literal` or `$e:expr` substitution arrives in an invisible group:
// it is one operand, and a literal inside is a literal expression.
TEST(SyntaxExpr, InvisibleGroupsAreReadThrough) {
  auto invisible = [](const char* source) {
    TokenStream inner = lex_ok(source);
    return TokenTree::group(Delimiter::None, inner, inner[0].span());
  };
  TokenTree four = invisible("4");
  Result<TokenRange> lit = parse_whole(TokenStream(four));
  ASSERT_TRUE(lit.ok());
  ASSERT_NE(literal_token(lit.value()), nullptr);
  EXPECT_EQ(literal_token(lit.value())->text(), "4");
  // Handed on by a second macro: a group in a group.
  TokenTree twice =
      TokenTree::group(Delimiter::None, TokenStream(four), four.span());
  Result<TokenRange> nested = parse_whole(TokenStream(twice));
  ASSERT_TRUE(nested.ok());
  ASSERT_NE(literal_token(nested.value()), nullptr);
  EXPECT_EQ(literal_token(nested.value())->text(), "4");

  // An operation is no literal; as written it is the group's contents.
  TokenTree sum_group = invisible("2 + 2");
  Result<TokenRange> sum = parse_whole(TokenStream(sum_group));
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(literal_token(sum.value()), nullptr);
  EXPECT_SAME_TREES(inside_invisible_groups(sum.value()).to_stream(),
                    sum_group.stream());
  // Contents that are no expression leave the group as it is.
  Result<TokenRange> odd = parse_whole(TokenStream(invisible("1 +")));
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(inside_invisible_groups(odd.value()).size(), 1u);

  // The group is one operand, as parentheses are: `$e * 3` with `$e` =
  // `1 + 2` takes the `* 3` after it.
  TokenStream product =
      concat({TokenStream(invisible("1 + 2")), lex_ok("* 3")});
  Result<TokenRange> e = parse_whole(product);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->size(), 3u);
  EXPECT_EQ(e.value()[0].stream().size(), 3u);
  EXPECT_EQ(literal_token(e.value()), nullptr);
}

// An error spanning a value covers it from its first to its last token.
TEST(SyntaxExpr, ErrorsSpanTheWholeExpression) {
  struct Case {
    const char* source;
    uint32_t end_column;
  };
  const Case cases[] = {
      {"2 + 2", 5}, {"(4)", 1}, {"-1", 2}, {"a::b(c) as u8", 12}, {"x.0.1", 3},
  };
  for (const Case& c : cases) {
    Result<TokenRange> e = parse_whole(lex_ok(c.source));
    ASSERT_TRUE(e.ok()) << c.source;
    MacroError error = MacroError::spanning(e.value(), "Must be a literal");
    ASSERT_EQ(error.messages().size(), 1u);
    EXPECT_SPAN_AT(error.messages()[0].start, 1, 1) << c.source;
    EXPECT_SPAN_AT(error.messages()[0].end, 1, c.end_column) << c.source;
  }
}

TEST(SyntaxExpr, PrintsEveryTokenWithItsSpan) {
  const char* source =
      "'l: loop {} + async move |a: T, (b, c)| -> R { a } (x)?.0.1 as u8";
  TokenStream tokens = lex_ok(source);
  Result<TokenRange> e = parse_whole(tokens);
  ASSERT_TRUE(e.ok()) << e.error().message();
  TokenStream printed = to_token_stream(e.value());
  EXPECT_TOKENS_EQ(printed, tokens);
  ASSERT_EQ(printed.size(), tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(printed[i].span(), tokens[i].span()) << "tree " << i;
    EXPECT_EQ(printed[i].is_punct() ? printed[i].spacing() : Spacing::Alone,
              tokens[i].is_punct() ? tokens[i].spacing() : Spacing::Alone);
  }
}

TEST(SyntaxExpr, ErrorsPointAtTheOffendingToken) {
  struct Case {
    const char* source;
    const char* message;
    uint32_t column;
  };
  const Case cases[] = {
      {"a < b < c", "comparison operators cannot be chained", 7},
      {"a == b != c", "comparison operators cannot be chained", 8},
      {"match x { _ => 1 _ => 2 }", "expected `,` after a match arm", 18},
      {"if (let x = a) {}", "expected expression, found `let` statement", 5},
      {"if let x = a || b {}",
       "expected `&&` or the end of the condition after a `let` operand", 14},
      {"a<-1", "unexpected token: `<-`", 2},
      {"x.await()", "`await` is not a method call", 8},
      {"S { ..c, }", "expected `}` after the base", 8},
  };
  for (const Case& c : cases) {
    Result<TokenRange> e = parse_whole(lex_ok(c.source));
    ASSERT_FALSE(e.ok()) << c.source;
    EXPECT_EQ(e.error().message(), c.message) << c.source;
    EXPECT_SPAN_AT(e.error().messages()[0].start, 1, c.column) << c.source;
  }
}

TEST(SyntaxExpr, DeepNestingFailsCleanly) {
  constexpr int kDepth = 100000;
  const std::string deep[] = {
      std::string(kDepth, '(') + "1" + std::string(kDepth, ')'),
      std::string(kDepth, '[') + "1" + std::string(kDepth, ']'),
      std::string(kDepth, '-') + "1",
      std::string(kDepth, '!') + "x",
      // Joint `&&…`: each `&` is a borrow of its own.
      std::string(kDepth, '&') + "x",
      [] {
        std::string s;
        for (int i = 0; i < kDepth; ++i) s += "a = ";
        return s + "1";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < kDepth; ++i) s += "|| ";
        return s + "1";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < kDepth; ++i) s += "if a {} else ";
        return s + "{}";
      }(),
  };
  for (const std::string& source : deep) {
    Result<TokenRange> e = parse_whole(lex_ok(source));
    ASSERT_FALSE(e.ok()) << source.substr(0, 20);
    EXPECT_NE(e.error().message().find("nest"), std::string::npos)
        << e.error().message();
  }
  // Chains that the parser builds in loops make deep trees too: each link
  // counts as a level, so a huge chain fails cleanly (and never overflows
  // the stack when the tree is printed or destroyed), and ordinary ones
  // parse.
  auto chain = [](int links, const char* link) {
    std::string s = "x";
    for (int i = 0; i < links; ++i) s += link;
    return s;
  };
  for (const char* link : {" + 1", ".m()", "?", " as u8", "[0]"}) {
    Result<TokenRange> huge = parse_whole(lex_ok(chain(kDepth, link)));
    ASSERT_FALSE(huge.ok()) << link;
    EXPECT_EQ(huge.error().message(), "nesting is too deep");
    Result<TokenRange> ordinary = parse_whole(lex_ok(chain(100, link)));
    ASSERT_TRUE(ordinary.ok()) << link << ": " << ordinary.error().message();
    EXPECT_EQ(to_token_stream(ordinary.value()).size(),
              lex_ok(chain(100, link)).size());
  }
}

}  // namespace
}  // namespace kalmo::syntax
