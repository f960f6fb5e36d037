// Expressions: the tree shape that precedence and associativity give, where
// an expression ends, literal expressions, spans, errors and deep nesting.

#include <gtest/gtest.h>

#include <string>

#include "syntax/all_nodes.h"
#include "syntax/parse.h"
#include "syntax_test_support.h"
#include "test_support.h"

namespace kalmo::syntax {
namespace {

// An operator is stored as its single puncts, so `<<=` is three trees that are joined again here.
std::string op_text(const OpToken& op) {
  std::string out;
  for (const TokenTree& t : op.puncts) out += t.punct_char();
  return out;
}

// The structure of an expression as an S-expression: operators with their
// operands in parentheses, atoms as their text.
std::string shape(const Expr& e) {
  // The visitor needs an overload for each node kind. Operands go back through `shape` instead of
  // a direct visit, so an attribute on an inner expression gets its mark as well.
  struct Visitor {
    std::string operator()(const ExprLit& x) const { return x.token.text(); }
    // Paths, types and patterns are printed with their tokens run together, so `<T as Tr>::f`
    // appears as `<TasTr>::f`.
    std::string operator()(const ExprPath& x) const { return text_of(*x.path); }
    // The arguments are left out: `m!(x)` and `m![y]` both give `m!`.
    std::string operator()(const ExprMacro& x) const {
      return text_of(*x.path) + "!";
    }
    std::string operator()(const ExprUnary& x) const {
      std::string op;
      // Puncts are added as they are and words with a space in front, so `&raw const x` becomes
      // `(& raw const x)`.
      for (const TokenTree& t : x.op_tokens) {
        op += t.is_punct() ? std::string(1, t.punct_char()) : " " + t.text();
      }
      return "(" + op + " " + shape(*x.operand) + ")";
    }
    std::string operator()(const ExprBinary& x) const {
      return "(" + op_text(x.op_tokens) + " " + shape(*x.lhs) + " " +
             shape(*x.rhs) + ")";
    }
    std::string operator()(const ExprRange& x) const {
      std::string out = "(" + op_text(x.op_tokens);
      if (x.start) out += " " + shape(**x.start);
      // A missing start is written as `_` while a missing end leaves no trace. That keeps the open
      // forms apart: `a..` gives `(.. a)` and `..` gives `(.. _)`.
      if (!x.start) out += " _";
      if (x.end) out += " " + shape(**x.end);
      return out + ")";
    }
    std::string operator()(const ExprCast& x) const {
      return "(as " + shape(*x.expr) + " " + text_of(*x.ty) + ")";
    }
    std::string operator()(const ExprField& x) const {
      return "(. " + shape(*x.base) + " " + x.member.text() + ")";
    }
    // Arguments appear as a count and a turbofish as a bare mark, so `v.iter::<u8>()` gives
    // `(.iter::<> v 0)`. What the arguments hold is not checked through this form; a plain call
    // does print them.
    std::string operator()(const ExprMethodCall& x) const {
      return "(." + x.method.text() + (x.turbofish ? "::<>" : "") + " " +
             shape(*x.receiver) + " " + std::to_string(x.args.size()) + ")";
    }
    std::string operator()(const ExprCall& x) const {
      std::string out = "(call " + shape(*x.func);
      for (const Expr& arg : x.args) out += " " + shape(arg);
      return out + ")";
    }
    std::string operator()(const ExprIndex& x) const {
      return "(index " + shape(*x.base) + " " + shape(*x.index) + ")";
    }
    std::string operator()(const ExprTry& x) const {
      return "(? " + shape(*x.expr) + ")";
    }
    std::string operator()(const ExprAwait& x) const {
      return "(await " + shape(*x.base) + ")";
    }
    std::string operator()(const ExprClosure& x) const {
      // Parameters are reduced to their number and a return type to `->`, so two closures that
      // differ just in parameter patterns or types have the same shape.
      std::string out = "(closure";
      if (x.async_token) out += " async";
      if (x.move_token) out += " move";
      out += " " + std::to_string(x.params.size());
      if (x.output) out += " ->";
      return out + " " + shape(*x.body) + ")";
    }
    std::string operator()(const ExprBlock& x) const {
      // The statements of a block are not shown, so `{ 1 }` and `{}` look alike; the label and
      // keywords in front of the braces are kept.
      std::string out;
      if (x.label) out += "'" + x.label->name.text() + ": ";
      for (const TokenTree& t : x.keywords) out += t.text() + " ";
      return out + "{}";
    }
    std::string operator()(const ExprLet& x) const {
      return "(let " + text_of(*x.pat) + " " + shape(*x.scrutinee) + ")";
    }
    std::string operator()(const ExprIf& x) const {
      std::string out = "(if " + shape(*x.cond);
      // The then-block is left out. The else branch is an expression itself, so `else if` shows up
      // as an `if` nested in the outer one.
      if (x.else_branch) out += " else " + shape(**x.else_branch);
      return out + ")";
    }
    std::string operator()(const ExprWhile& x) const {
      return "(while " + shape(*x.cond) + ")";
    }
    // A loop's label is dropped as well as its body: `'outer: loop {}` gives `(loop)`. A case with
    // a label here proves that it parses, not that the label was kept.
    std::string operator()(const ExprLoop&) const { return "(loop)"; }
    std::string operator()(const ExprFor& x) const {
      return "(for " + text_of(*x.pat) + " " + shape(*x.iter) + ")";
    }
    std::string operator()(const ExprMatch& x) const {
      std::string out = "(match " + shape(*x.scrutinee);
      for (const MatchArm& arm : x.arms) {
        out += " [" + text_of(*arm.pat);
        // The guard sits in an optional holder around a box: the first star opens the holder the
        // `if` has just tested, the second reaches the expression.
        if (arm.guard) out += " if " + shape(**arm.guard);
        out += " => " + shape(*arm.body) + "]";
      }
      return out + ")";
    }
    std::string operator()(const ExprBreak& x) const {
      std::string out = "(break";
      if (x.label) out += " '" + x.label->name.text();
      if (x.value) out += " " + shape(**x.value);
      return out + ")";
    }
    // Unlike `break`, which prints its label, `continue 'a` gives the same text as a bare
    // `continue`.
    std::string operator()(const ExprContinue&) const { return "(continue)"; }
    std::string operator()(const ExprReturn& x) const {
      return x.value ? "(return " + shape(**x.value) + ")" : "(return)";
    }
    std::string operator()(const ExprYield& x) const {
      return x.value ? "(yield " + shape(**x.value) + ")" : "(yield)";
    }
    std::string operator()(const ExprStruct& x) const {
      std::string out = "(struct " + text_of(*x.path);
      for (const FieldValue& f : x.fields) {
        out += " " + f.member.text();
        // A shorthand field has no value, so `S { a, b: 1 }` prints `a` alone next to `b:1`.
        if (f.value) out += ":" + shape(**f.value);
      }
      // The dots are tested apart from the base because `S { 0: x, .. }` has dots and no base.
      // With a base the two are joined, as in `..base`.
      if (x.rest_dots) out += " ..";
      if (x.rest) out += shape(**x.rest);
      return out + ")";
    }
    std::string operator()(const ExprTuple& x) const {
      std::string out = "(tuple";
      for (const Expr& e : x.elems) out += " " + shape(e);
      return out + ")";
    }
    std::string operator()(const ExprParen& x) const {
      return "(paren " + shape(*x.inner) + ")";
    }
    std::string operator()(const ExprArray& x) const {
      std::string out = "(array";
      for (const Expr& e : x.elems) out += " " + shape(e);
      return out + ")";
    }
    std::string operator()(const ExprRepeat& x) const {
      return "(repeat " + shape(*x.value) + " " + shape(*x.len) + ")";
    }
    std::string operator()(const ExprUnderscore&) const { return "_"; }
    // An invisible group gets a name of its own, so a test can tell it from written parentheses,
    // which print as `paren`.
    std::string operator()(const ExprGroup& x) const {
      return "(group " + shape(*x.inner) + ")";
    }
    // No table below expects this text, so a source that is kept verbatim instead of being parsed
    // into a tree fails its case.
    std::string operator()(const ExprVerbatim&) const { return "<verbatim>"; }
  };
  std::string out = e.node.visit(Visitor{});
  // The mark goes on the node that owns the attributes: `#[a] 1 + 2` gives `(+ #1 2)`, which shows
  // that the attribute belongs to `1` and not to the sum. Several attributes would still give one
  // mark.
  return e.attrs.empty() ? out : "#" + out;
}

// Tokens left over after the expression make this fail. Callers often pass a temporary stream that
// is gone before they read the result, so the expression has to keep its trees alive by itself.
Result<Expr> parse_whole(const TokenStream& tokens) {
  return parse_all(tokens, parse_expr);
}

struct ShapeCase {
  const char* source;
  // The exact text that the `shape` function must return for the source, spaces included.
  const char* shape;
};

TEST(SyntaxExpr, PrecedenceAndAssociativity) {
  // In the first case `*` binds tightest and gives `(* 2 3)`; `+` and `-` share a level and group
  // from the left, so the sum becomes the left operand of `-`. In `a == b & c` the `&` binds
  // tighter than `==`, the reverse of C.
  const ShapeCase cases[] = {
      {"1 + 2 * 3 - 4", "(- (+ 1 (* 2 3)) 4)"},
      {"a - b - c", "(- (- a b) c)"},
      {"a / b % c * d", "(* (% (/ a b) c) d)"},
      {"a << b + c", "(<< a (+ b c))"},
      {"a & b | c ^ d", "(| (& a b) (^ c d))"},
      {"a == b & c", "(== a (& b c))"},
      {"a || b && c || d", "(|| (|| a (&& b c)) d)"},
      {"a = b = c", "(= a (= b c))"},
      {"a += b <<= c", "(+= a (<<= b c))"},
      {"x = a || b", "(= x (|| a b))"},
      {"a >>= 1", "(>>= a 1)"},
      {"a >= b", "(>= a b)"},
      // `<` then a negative number, not the obsolete `<-`.
      {"a < -1", "(< a (- 1))"},
      // Prefix operators bind looser than postfix ones, tighter than `as`.
      {"-x.f()", "(- (.f x 0))"},
      {"-2.pow(2)", "(- (.pow 2 1))"},
      {"*a?", "(* (? a))"},
      {"-x as u8 as u64", "(as (as (- x) u8) u64)"},
      {"&x as *const T", "(as (& x) *constT)"},
      {"!a == b", "(== (! a) b)"},
      // `&&` in prefix position is two borrows; `&raw` only before
      // `const`/`mut`.
      {"&&x", "(& (& x))"},
      {"&&mut x", "(& (& mut x))"},
      {"&raw const x", "(& raw const x)"},
      {"&raw mut x", "(& raw mut x)"},
      {"&raw", "(& raw)"},
      {"a && &b", "(&& a (& b))"},
      {"a & &b", "(& a (& b))"},
      // Ranges: the operands bind tighter, the range takes nothing more.
      {"..a == b", "(.. _ (== a b))"},
      {"x = 0..n", "(= x (.. 0 n))"},
      {"a..", "(.. a)"},
      {"..", "(.. _)"},
      {"a..=b + 1", "(..= a (+ b 1))"},
      {"a || b..c || d", "(.. (|| a b) (|| c d))"},
      // Closures, `return` and `break` take everything to their right.
      {"|x| x + 1", "(closure 1 (+ x 1))"},
      {"a | || b", "(| a (closure 0 b))"},
      {"|| || 1", "(closure 0 (closure 0 1))"},
      {"async move |x: u8, y| -> u8 { x }", "(closure async move 2 -> {})"},
      {"return a = b", "(return (= a b))"},
      {"break 'a x + 1", "(break 'a (+ x 1))"},
      {"x as u8 > y", "(> (as x u8) y)"},
      {"x as Vec<u8>", "(as x Vec<u8>)"},
  };
  for (const ShapeCase& c : cases) {
    Result<Expr> e = parse_whole(lex_ok(c.source));
    // A failed parse ends the test, since there is no value to print. A wrong shape is recorded
    // and the remaining cases still run.
    ASSERT_TRUE(e.ok()) << c.source << ": " << e.error().message();
    EXPECT_EQ(shape(e.value()), c.shape) << c.source;
  }
}

TEST(SyntaxExpr, PostfixAndAtoms) {
  // An arm with a plain block as its body needs no comma, so `_ => {} C => m!{}` is two arms, yet
  // `{}.len() + 1` is read on past the block. In a condition, the value of a `let` ends before
  // `&&`, which is why `y && let Ok(z) = x` becomes two operands of a left-grouped chain.
  const ShapeCase cases[] = {
      // `0.1` is one float literal standing for two tuple indexes.
      {"x.0.1", "(. x 0.1)"},
      {"x.0 .1", "(. (. x 0) 1)"},
      {"a.await?.b", "(. (? (await a)) b)"},
      {"f(a, b,)(c)[d]?", "(? (index (call (call f a b) c) d))"},
      {"v.iter::<u8>()", "(.iter::<> v 0)"},
      {"<T as Tr>::f(1)", "(call <TasTr>::f 1)"},
      {"a::b::<u8>", "a::b::<u8>"},
      {"m!(x) + m![y]", "(+ m! m!)"},
      {"S { a, b: 1, ..base }", "(struct S a b:1 ..base)"},
      {"S { 0: x, .. }", "(struct S 0:x ..)"},
      {"(1,)", "(tuple 1)"},
      {"(1)", "(paren 1)"},
      {"()", "(tuple)"},
      {"[1; N]", "(repeat 1 N)"},
      {"[1, 2,]", "(array 1 2)"},
      {"_ = f()", "(= _ (call f))"},
      {"#[a] 1 + 2", "(+ #1 2)"},
      {"'a: { 1 }", "'a: {}"},
      {"unsafe { 1 } + const { 2 }", "(+ unsafe {} const {})"},
      {"async move {}", "async move {}"},
      {"if a {} else if b {} else {}", "(if a else (if b else {}))"},
      {"if let Some(x) = y && let Ok(z) = x && z > 0 {}",
       "(if (&& (&& (let Some<group> y) (let Ok<group> x)) (> z 0)))"},
      {"if (S {}) {}", "(if (paren (struct S)))"},
      {"while i < n {}", "(while (< i n))"},
      {"for x in 0.. {}", "(for x (.. 0))"},
      {"'outer: loop {}", "(loop)"},
      {"match x { A | B if c => 1, _ => {} C => m!{}, }",
       "(match x [A|B if c => 1] [_ => {}] [C => m!])"},
      {"match x { _ if let Some(y) = z => 1 }",
       "(match x [_ if (let Some<group> z) => 1])"},
      {"match x { _ => {}.len() + 1 }", "(match x [_ => (+ (.len {} 0) 1)])"},
      {"yield", "(yield)"},
      {"continue 'a", "(continue)"},
  };
  for (const ShapeCase& c : cases) {
    Result<Expr> e = parse_whole(lex_ok(c.source));
    ASSERT_TRUE(e.ok()) << c.source << ": " << e.error().message();
    EXPECT_EQ(shape(e.value()), c.shape) << c.source;
  }
}

struct EndCase {
  const char* source;
  // Chooses the entry point: true runs `parse_expr_no_struct`, the reading that suits a place
  // where a body in braces follows.
  bool no_struct;
  size_t left;  // trees left after the expression
};

TEST(SyntaxExpr, StopsWhereTheExpressionEnds) {
  // What is left is counted in trees, so a group is one and `=>` is two: `x => y` leaves 3. In `x
  // == S {}`, `break {}` and `|x| x {}` the ban on struct literals has to reach the right operand,
  // the `break` value and the closure body.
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
  };
  for (const EndCase& c : cases) {
    TokenStream tokens = lex_ok(c.source);
    // The cursor is kept so that its position can be checked afterwards; `parse_all` would refuse
    // the trees left behind.
    Cursor cursor(tokens);
    Result<Expr> e =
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
  // Sources with a null literal contain or resemble a literal without being one: `-1` is an
  // operator applied to `1`, `(4)` is a parenthesised expression, `#[a] 4` carries an attribute,
  // and `r#true` is a raw identifier.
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
    Result<Expr> e = parse_whole(lex_ok(c.source));
    ASSERT_TRUE(e.ok()) << c.source << ": " << e.error().message();
    EXPECT_EQ(e->is_literal(), c.literal != nullptr) << c.source;
    // The pointer and `is_literal()` must agree: null exactly when the expression is no literal.
    // Callers can therefore test the pointer alone.
    const TokenTree* token = e->literal_token();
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
    // The group takes the span of its first inner token, so the source passed in must not be
    // empty.
    return TokenTree::group(Delimiter::None, inner, inner[0].span());
  };
  TokenTree four = invisible("4");
  Result<Expr> lit = parse_whole(TokenStream(four));
  ASSERT_TRUE(lit.ok());
  // Wrapping does not hide a literal: both queries look through the group to the `4` inside. The
  // sum below is wrapped in the same way and still does not count as one.
  ASSERT_TRUE(lit->is_literal());
  EXPECT_EQ(lit->literal_token()->text(), "4");

  Result<Expr> sum = parse_whole(TokenStream(invisible("2 + 2")));
  ASSERT_TRUE(sum.ok());
  EXPECT_FALSE(sum->is_literal());

  // The group binds like parentheses: `$e * 3` with `$e` = `1 + 2`.
  TokenStream product =
      concat({TokenStream(invisible("1 + 2")), lex_ok("* 3")});
  Result<Expr> e = parse_whole(product);
  ASSERT_TRUE(e.ok());
  // If the group were flattened, the tokens would read `1 + 2 * 3` and the shape would be `(+ 1 (*
  // 2 3))`.
  EXPECT_EQ(shape(e.value()), "(* (group (+ 1 2)) 3)");
  // Printing gives the group back as a single tree that still holds `1`, `+` and `2`, so a later
  // parse of the output groups the same way.
  EXPECT_EQ(to_token_stream(e.value())[0].stream().size(), 3u);
}

// An error spanning a value covers it from its first to its last token.
TEST(SyntaxExpr, ErrorsSpanTheWholeExpression) {
  struct Case {
    const char* source;
    uint32_t end_column;
  };
  // The end column is where the last top-level token starts, not where it stops. `(4)` is one
  // group and gives 1, `a::b(c) as u8` ends with `u8` at 12, and `x.0.1` ends with the single
  // float token `0.1` at 3.
  const Case cases[] = {
      {"2 + 2", 5}, {"(4)", 1}, {"-1", 2}, {"a::b(c) as u8", 12}, {"x.0.1", 3},
  };
  for (const Case& c : cases) {
    Result<Expr> e = parse_whole(lex_ok(c.source));
    ASSERT_TRUE(e.ok()) << c.source;
    MacroError error = MacroError::spanning(e.value(), "Must be a literal");
    ASSERT_EQ(error.messages().size(), 1u);
    EXPECT_SPAN_AT(error.messages()[0].start, 1, 1) << c.source;
    EXPECT_SPAN_AT(error.messages()[0].end, 1, c.end_column) << c.source;
  }
}

TEST(SyntaxExpr, PrintsEveryTokenWithItsSpan) {
  // One source brings together a label, a closure with patterns and a return type, a macro-free
  // mix of postfix forms and a cast, so tokens stored in many different node fields have to come
  // back in order.
  const char* source =
      "'l: loop {} + async move |a: T, (b, c)| -> R { a } (x)?.0.1 as u8";
  TokenStream tokens = lex_ok(source);
  Result<Expr> e = parse_whole(tokens);
  ASSERT_TRUE(e.ok()) << e.error().message();
  TokenStream printed = to_token_stream(e.value());
  EXPECT_TOKENS_EQ(printed, tokens);
  // The loop indexes both streams with one counter, so the sizes must match before it starts. It
  // looks at top-level trees; spans inside groups are not compared by it.
  ASSERT_EQ(printed.size(), tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(printed[i].span(), tokens[i].span()) << "tree " << i;
    // Spacing is asked of puncts alone; other trees count as `Alone` on both sides, so they cannot
    // cause a mismatch.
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
  // The column is that of the token that cannot stand where it is: in `a < b < c` the second `<`,
  // at 7, and in `match x { _ => 1 _ => 2 }` the second `_`, at 18. `a<-1` fails because `<` and
  // `-` touch, whereas `a < -1` parses in the precedence test.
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
    Result<Expr> e = parse_whole(lex_ok(c.source));
    ASSERT_FALSE(e.ok()) << c.source;
    EXPECT_EQ(e.error().message(), c.message) << c.source;
    EXPECT_SPAN_AT(e.error().messages()[0].start, 1, c.column) << c.source;
  }
}

TEST(SyntaxExpr, DeepNestingFailsCleanly) {
  constexpr int kDepth = 100000;
  // The sources reach the depth in different ways: through groups, through prefix operators, and
  // through right operands or bodies that hold the next level. The limit has to apply on each of
  // these paths, or the recursion would exhaust the stack.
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
        // Each `else` branch is an expression inside the previous `if`, so a long flat-looking
        // chain is as deep as it is long.
        std::string s;
        for (int i = 0; i < kDepth; ++i) s += "if a {} else ";
        return s + "{}";
      }(),
  };
  for (const std::string& source : deep) {
    Result<Expr> e = parse_whole(lex_ok(source));
    // The sources run to at least 100,000 characters, so a failure shows just the first 20.
    ASSERT_FALSE(e.ok()) << source.substr(0, 20);
    // Here a message that mentions nesting is enough; the chains below compare the full text.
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
    Result<Expr> huge = parse_whole(lex_ok(chain(kDepth, link)));
    ASSERT_FALSE(huge.ok()) << link;
    EXPECT_EQ(huge.error().message(), "nesting is too deep");
    // 100 links stay under the depth limit, so this half guards against a limit that would refuse
    // code of ordinary length.
    Result<Expr> ordinary = parse_whole(lex_ok(chain(100, link)));
    ASSERT_TRUE(ordinary.ok()) << link << ": " << ordinary.error().message();
    // The same source is lexed again to get the number of top-level trees, 201 for ` + 1`. The
    // check shows that none was lost or added, not that their contents match.
    EXPECT_EQ(to_token_stream(ordinary.value()).size(),
              lex_ok(chain(100, link)).size());
  }
}

}  // namespace
}  // namespace kalmo::syntax
