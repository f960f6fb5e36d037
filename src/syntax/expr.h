#pragma once

#ifndef KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_OWNER_EXPR
#endif

// Expressions: the node types, the parse entries, and printing.
//
// The parser follows rustc's precedence and associativity and knows exactly
// where an expression ends. The contents of brace-delimited bodies (block
// expressions, `if`/`while`/`loop`/`for` bodies, closure block bodies) are
// kept as unparsed token trees: statements are not modelled. The contents of
// parentheses, brackets, struct literals and `match` arms are parsed, and
// those nodes keep their original group token, which is what they print, so
// printing reproduces every token with its own span.

#include <optional>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/attr.h"  // Attribute complete for `attrs = {}` (clang)
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/fwd.h"
#include "syntax/one_of.h"
#include "syntax/punctuated.h"
#include "tokens/result.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

struct Attribute;           // attr.h
struct Path;                // path.h
struct QualifiedPath;       // path.h
struct AngleBracketedArgs;  // path.h
struct ReturnType;          // path.h
struct Type;                // ty.h
struct Pat;                 // pat.h
struct Expr;

// `'name` with the colon that makes it a label (`'a: loop {}`); no colon
// after `break`/`continue`.
struct Label {
  TokenTree apostrophe;
  TokenTree name;
  std::optional<TokenTree> colon;

  void to_tokens(TokenBuilder& out) const;
};

// `1`, `"s"`, `b'x'`, `true`, `false`
struct ExprLit {
  TokenTree token;
};

// `x`, `a::b::<T>`, `<T as Trait>::f`, `Self`
struct ExprPath {
  Box<QualifiedPath> path;
};

// `m!(…)`, `m![…]`, `m! {…}`
struct ExprMacro {
  Box<Path> path;
  TokenTree bang;
  TokenTree group;
};

enum class UnaryOp { Neg, Not, Deref, Ref, RefMut, RawConst, RawMut };

// `-x`, `!x`, `*x`, `&x`, `&mut x`, `&raw const x`, `&raw mut x`. A joint
// `&&` is two nested borrows, each with one `&`.
struct ExprUnary {
  UnaryOp op = UnaryOp::Neg;
  std::vector<TokenTree> op_tokens;
  Box<Expr> operand;
};

enum class BinaryOp {
  Mul,
  Div,
  Rem,
  Add,
  Sub,
  Shl,
  Shr,
  BitAnd,
  BitXor,
  BitOr,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  And,
  Or,
  Assign,
  AddAssign,
  SubAssign,
  MulAssign,
  DivAssign,
  RemAssign,
  BitAndAssign,
  BitOrAssign,
  BitXorAssign,
  ShlAssign,
  ShrAssign,
};

// `a + b`, `a == b`, `a && b`, `a = b`, `a <<= b`, …
struct ExprBinary {
  Box<Expr> lhs;
  BinaryOp op = BinaryOp::Add;
  OpToken op_tokens;
  Box<Expr> rhs;
};

enum class ExprRangeLimits { HalfOpen, Closed };  // `..`, `..=`

// `a..b`, `a..`, `..b`, `..`, `a..=b`, `..=b`
struct ExprRange {
  std::optional<Box<Expr>> start;
  ExprRangeLimits limits = ExprRangeLimits::HalfOpen;
  OpToken op_tokens;
  std::optional<Box<Expr>> end;
};

// `x as T`
struct ExprCast {
  Box<Expr> expr;
  TokenTree as_token;
  Box<Type> ty;
};

// `x.field`, `x.0`. In `x.0.1` the lexer makes `0.1` one float literal:
// the node then has that literal as its member and stands for both
// tuple-index accesses.
struct ExprField {
  Box<Expr> base;
  TokenTree dot;
  TokenTree member;
};

// `x.method::<T>(args)`
struct ExprMethodCall {
  Box<Expr> receiver;
  TokenTree dot;
  TokenTree method;
  std::optional<Box<AngleBracketedArgs>> turbofish;
  TokenTree paren;
  std::vector<Expr> args;
};

// `f(args)`
struct ExprCall {
  Box<Expr> func;
  TokenTree paren;
  std::vector<Expr> args;
};

// `a[i]`
struct ExprIndex {
  Box<Expr> base;
  TokenTree bracket;
  Box<Expr> index;
};

// `x?`
struct ExprTry {
  Box<Expr> expr;
  TokenTree question;
};

// `fut.await`
struct ExprAwait {
  Box<Expr> base;
  TokenTree dot;
  TokenTree await_token;
};

// One closure parameter: attributes and a pattern (a `PatType` when the
// parameter has a type, `a: T`).
struct ClosureParam {
  std::vector<Attribute> attrs = {};
  Box<Pat> pat;
  std::optional<TokenTree> comma;

  void to_tokens(TokenBuilder& out) const;
};

// `async move |a: T, b| -> R { … }`, `|| x`. For `||`, `open_bar` and
// `close_bar` are its two `|` tokens. With a return type the body is a
// block expression.
struct ExprClosure {
  std::optional<TokenTree> async_token;
  std::optional<TokenTree> move_token;
  TokenTree open_bar;
  std::vector<ClosureParam> params;
  TokenTree close_bar;
  std::optional<Box<ReturnType>> output;
  Box<Expr> body;
};

// `{ … }`, `unsafe { … }`, `async { … }`, `async move { … }`,
// `const { … }`, `'a: { … }`. `keywords` are the tokens before the braces
// (`unsafe`, `async` `move`, `const`); the contents stay unparsed.
struct ExprBlock {
  std::optional<Label> label;
  std::vector<TokenTree> keywords;
  TokenTree block;
};

// `let pat = expr`, only as an operand of an `if`/`while` condition or a
// match guard (let chains).
struct ExprLet {
  TokenTree let_token;
  Box<Pat> pat;
  TokenTree eq;
  Box<Expr> scrutinee;
};

// `if cond { … } else …`: the else branch is an `ExprIf` or an `ExprBlock`.
struct ExprIf {
  TokenTree if_token;
  Box<Expr> cond;
  TokenTree then_block;
  std::optional<TokenTree> else_token;
  std::optional<Box<Expr>> else_branch;
};

// `'a: while cond { … }`
struct ExprWhile {
  std::optional<Label> label;
  TokenTree while_token;
  Box<Expr> cond;
  TokenTree body;
};

// `'a: loop { … }`
struct ExprLoop {
  std::optional<Label> label;
  TokenTree loop_token;
  TokenTree body;
};

// `'a: for pat in expr { … }`
struct ExprFor {
  std::optional<Label> label;
  TokenTree for_token;
  Box<Pat> pat;
  TokenTree in_token;
  Box<Expr> iter;
  TokenTree body;
};

// `pat if guard => body,`
struct MatchArm {
  std::vector<Attribute> attrs = {};
  Box<Pat> pat;
  std::optional<TokenTree> if_token;
  std::optional<Box<Expr>> guard;
  OpToken fat_arrow;
  Box<Expr> body;
  std::optional<TokenTree> comma;
};

// `match x { arms }`: the arms are parsed; the brace group is printed.
struct ExprMatch {
  TokenTree match_token;
  Box<Expr> scrutinee;
  TokenTree brace;
  std::vector<Attribute> inner_attrs;
  std::vector<MatchArm> arms;
};

// `break 'a value`
struct ExprBreak {
  TokenTree break_token;
  std::optional<Label> label;
  std::optional<Box<Expr>> value;
};

// `continue 'a`
struct ExprContinue {
  TokenTree continue_token;
  std::optional<Label> label;
};

// `return value`
struct ExprReturn {
  TokenTree return_token;
  std::optional<Box<Expr>> value;
};

// `yield value` (unstable, but the parser reads it)
struct ExprYield {
  TokenTree yield_token;
  std::optional<Box<Expr>> value;
};

// One field of a struct literal: `name: value`, `0: value` or the
// shorthand `name`.
struct FieldValue {
  std::vector<Attribute> attrs = {};
  TokenTree member;
  std::optional<TokenTree> colon;
  std::optional<Box<Expr>> value;
};

// `P { a, b: 1, ..base }`: parsed fields; the brace group is printed.
struct ExprStruct {
  Box<QualifiedPath> path;
  TokenTree brace;
  std::vector<FieldValue> fields;
  std::optional<OpToken> rest_dots;
  std::optional<Box<Expr>> rest;
};

// `(a, b)`, `(a,)`, `()`
struct ExprTuple {
  TokenTree paren;
  std::vector<Expr> elems;
};

// `(x)`
struct ExprParen {
  TokenTree paren;
  Box<Expr> inner;
};

// `[a, b]`
struct ExprArray {
  TokenTree bracket;
  std::vector<Expr> elems;
};

// `[value; len]`
struct ExprRepeat {
  TokenTree bracket;
  Box<Expr> value;
  Box<Expr> len;
};

// `_`, as the target of a destructuring assignment.
struct ExprUnderscore {
  TokenTree underscore;
};

// An expression in an invisible group, as a macro_rules substitution
// (`$e:expr`, `$l:literal`) hands it over: one operand, read through; the
// group prints as read.
struct ExprGroup {
  TokenTree group;
  Box<Expr> inner;
};

// An invisible group whose contents are not an expression this parser
// reads: one operand, kept as it is. An attribute argument's value nested
// deeper than the parser goes is kept so too, as its first tree and the
// trees up to the next `,` (`rest`).
struct ExprVerbatim {
  TokenTree group;
  TokenStream rest = {};
};

struct Expr {
  using Node =
      OneOf<ExprLit, ExprPath, ExprMacro, ExprUnary, ExprBinary, ExprRange,
            ExprCast, ExprField, ExprMethodCall, ExprCall, ExprIndex, ExprTry,
            ExprAwait, ExprClosure, ExprBlock, ExprLet, ExprIf, ExprWhile,
            ExprLoop, ExprFor, ExprMatch, ExprBreak, ExprContinue, ExprReturn,
            ExprYield, ExprStruct, ExprTuple, ExprParen, ExprArray, ExprRepeat,
            ExprUnderscore, ExprGroup, ExprVerbatim>;

  template <typename T>
  requires Node::is_alternative<T> Expr(T node)
      : node(std::move(node)) {}  // NOLINT: any alternative
  Expr(Expr&&) noexcept;
  Expr(const Expr&);
  Expr& operator=(Expr&&) noexcept;
  Expr& operator=(const Expr&) = delete;
  ~Expr();

  Node node;
  // Outer attributes written before the expression (`#[attr] x`).
  std::vector<Attribute> attrs = {};

  template <typename T>
  T* get_if() {
    return node.get_if<T>();
  }
  template <typename T>
  const T* get_if() const {
    return node.get_if<T>();
  }

  // A literal expression: one literal token or `true`/`false`, without
  // attributes, also when a macro_rules substitution put it in an
  // invisible group. `-1`, `(4)`, `2 + 2`, paths and blocks are not.
  bool is_literal() const;
  // The literal token (or `true`/`false` identifier) of a literal
  // expression, else nullptr.
  const TokenTree* literal_token() const;

  void to_tokens(TokenBuilder& out) const;
};

// A full expression, with struct literals allowed.
Result<Expr> parse_expr(Cursor& c);

// An expression where `Path {` does not start a struct literal: the `{`
// opens the following body, as in `if`/`while` conditions, `match`
// scrutinees and `for … in` iterators.
Result<Expr> parse_expr_no_struct(Cursor& c);

}  // namespace kalmo::syntax

#ifdef KALMO_SYNTAX_OWNER_EXPR
#undef KALMO_SYNTAX_OWNER_EXPR
#undef KALMO_SYNTAX_BUSY
#include "syntax/all_nodes.h"
#endif
