// Expression grammar: precedence climbing over binary operators, with
// prefix operators, postfix operators and atoms below it, following rustc's
// precedence, associativity and restrictions.

#include "syntax/expr.h"

#include <cstdint>

#include "syntax/attr.h"
#include "syntax/depth_guard.h"
#include "syntax/ident.h"
#include "syntax/invisible_groups.h"
#include "syntax/keywords.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/peeks.h"
#include "syntax/separated.h"
#include "syntax/ty.h"
#include "tokens/inline_once.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

// Named rather than anonymous, so that unity builds never mix these
// helpers up with another file's.
namespace expr_grammar {

// Binding strength of the binary operators, weakest first.
enum Prec : int {
  kAssign = 1,  // right-associative
  kRange,       // non-associative, ends the expression
  kOr,
  kAnd,
  kCompare,  // non-associative
  kBitOr,
  kBitXor,
  kBitAnd,
  kShift,
  kSum,
  kProduct,
  kCast,
};

// What the surrounding syntax allows.
struct Context {
  // `Path {` is not a struct literal (conditions, scrutinees, iterators).
  bool no_struct = false;
  // `let` is allowed as an operand (the `&&` chain of a condition).
  bool allow_let = false;
};

// What the grammar needs to know of an operator besides its strength.
enum class OpKind : uint8_t { Assign, And, Compare, Other };

struct BinaryOpInfo {
  Str text;
  OpKind kind;
  int prec;
};

// Longest operators first, so that `<<=` is not read as `<<` or `<`.
constexpr BinaryOpInfo kBinaryOps[] = {
    {"<<=", OpKind::Other, kAssign},   {">>=", OpKind::Other, kAssign},
    {"&&", OpKind::And, kAnd},         {"||", OpKind::Other, kOr},
    {"==", OpKind::Compare, kCompare}, {"!=", OpKind::Compare, kCompare},
    {"<=", OpKind::Compare, kCompare}, {">=", OpKind::Compare, kCompare},
    {"<<", OpKind::Other, kShift},     {">>", OpKind::Other, kShift},
    {"+=", OpKind::Other, kAssign},    {"-=", OpKind::Other, kAssign},
    {"*=", OpKind::Other, kAssign},    {"/=", OpKind::Other, kAssign},
    {"%=", OpKind::Other, kAssign},    {"^=", OpKind::Other, kAssign},
    {"&=", OpKind::Other, kAssign},    {"|=", OpKind::Other, kAssign},
    {"+", OpKind::Other, kSum},        {"-", OpKind::Other, kSum},
    {"*", OpKind::Other, kProduct},    {"/", OpKind::Other, kProduct},
    {"%", OpKind::Other, kProduct},    {"^", OpKind::Other, kBitXor},
    {"&", OpKind::Other, kBitAnd},     {"|", OpKind::Other, kBitOr},
    {"<", OpKind::Compare, kCompare},  {">", OpKind::Compare, kCompare},
    {"=", OpKind::Assign, kAssign},
};

const BinaryOpInfo* peek_binary_op(const Cursor& c) {
  for (const BinaryOpInfo& info : kBinaryOps) {
    if (c.peek_op(info.text)) return &info;
  }
  return nullptr;
}

bool peek_range_op(const Cursor& c) {
  return c.peek_op("..") && !c.peek_op("...");
}

// An unsuffixed decimal integer literal: a tuple index `0`, `1`.
bool is_tuple_index(const TokenTree& t) {
  return t.is_literal() && !t.text().empty() &&
         t.text().find_first_not_of("0123456789") == Str::npos;
}

// `0.1` after a dot: two tuple indexes that the lexer read as one float.
KALMO_INLINE_ONCE bool is_tuple_index_pair(const TokenTree& t) {
  if (!t.is_literal()) return false;
  Str text = t.text();
  size_t dot = text.find('.');
  if (dot == Str::npos || dot == 0 || dot + 1 == text.size()) {
    return false;
  }
  return text.find_first_not_of("0123456789") == dot &&
         text.find_first_not_of("0123456789", dot + 1) == Str::npos;
}

// Whether the tokens at the cursor can begin an expression (for the
// optional operands of `return`, `break`, `yield` and ranges).
bool can_begin_expr(const Cursor& c, const Context& ctx) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  switch (t->kind()) {
    case TokenKind::Literal:
      return true;
    case TokenKind::Group:
      return !(ctx.no_struct && t->is_group(Delimiter::Brace));
    case TokenKind::Ident: {
      if (t->is_raw()) return true;
      static constexpr Str kExprKeywords[] = {
          "true",  "false", "self",   "Self",  "super",    "crate",
          "if",    "match", "loop",   "while", "for",      "unsafe",
          "async", "move",  "return", "break", "continue", "yield",
          "let",   "const", "static", "_",     "try",      "become"};
      for (Str word : kExprKeywords) {
        if (t->text() == word) return true;
      }
      return !is_keyword(t->text());
    }
    case TokenKind::Punct:
      switch (t->punct_char()) {
        case '-':
        case '!':
        case '*':
        case '&':
        case '|':
        case '<':
        case '#':
        case '\'':
          return true;
        case '.':
          return c.peek_op("..");
        case ':':
          return c.peek_op("::");
        default:
          return false;
      }
  }
  return false;
}

// Each link of a chain that the grammar reads in a loop (`a + b + c`,
// `x.f().g()`, `x as A as B`) counts as one level of nesting, as it would
// in a tree of the expression: a chain is refused at the length at which
// an equally deep nesting is.
class ChainDepth {
 public:
  ChainDepth() = default;
  ChainDepth(const ChainDepth&) = delete;
  ChainDepth& operator=(const ChainDepth&) = delete;
  ~ChainDepth() {
    while (last_ != nullptr) {
      Link* previous = last_->previous;
      delete last_;
      last_ = previous;
    }
  }

  // False once the chain is nested too deep.
  bool add_link() {
    last_ = new Link(last_);
    return !last_->guard.exceeded();
  }

 private:
  // A guard of its own for each link, and the link before it.
  struct Link {
    explicit Link(Link* before) : previous(before) {}
    Link* previous;
    DepthGuard guard;
  };
  Link* last_ = nullptr;
};

// The grammar functions, declared first as they call each other.
inline Status expr(Cursor& c, Context ctx);
Status condition(Cursor& c, bool no_struct);
Status arm_body(Cursor& c, bool& block_like);
Status assoc(Cursor& c, int min_prec, Context ctx, bool* has_let);
Status assoc_rest(Cursor& c, bool lhs_let, int min_prec, Context ctx,
                  bool* has_let);
MacroError let_chain_error(const Cursor& c);
Status range(Cursor& c, Context ctx);
Status unary(Cursor& c, Context ctx, bool* is_let);
Status borrow(Cursor& c, Context ctx);
Status postfix(Cursor& c, bool* extended);
Status dot(Cursor& c);
Status expr_list(const TokenTree& group);
Status whole_group(const TokenTree& group);
Status invisible_group(Cursor& c);
Status array_or_repeat(Cursor& c);
bool peek_block_like(const Cursor& c);
Status primary(Cursor& c, Context ctx, bool* is_let);
Status labelled(Cursor& c);
Status body_block(Cursor& c);
Status if_expr(Cursor& c);
Status let_expr(Cursor& c, Context ctx);
Status loop_expr(Cursor& c);
Status match_expr(Cursor& c);
Status match_arm(Cursor& c);
Status async_or_closure(Cursor& c, Context ctx);
Status closure(Cursor& c, Context ctx);
Status closure_param(Cursor& c, bool& comma);
Status jump(Cursor& c, Context ctx);
Status break_expr(Cursor& c, Context ctx);
Status path_start(Cursor& c, Context ctx);
Status struct_literal(Cursor& c);

inline Status expr(Cursor& c, Context ctx) {
  return assoc(c, kAssign, ctx, nullptr);
}

// A condition of `if`/`while` or a match guard: `let` operands joined by
// `&&` are allowed at its top.
Status condition(Cursor& c, bool no_struct) {
  return assoc(c, kAssign, Context{no_struct, /*allow_let=*/true}, nullptr);
}

// The body of a match arm. One that starts with a block-like expression
// ends after it, unless `.` or `?` continue it; `block_like` tells the
// caller whether the arm may go without a comma.
Status arm_body(Cursor& c, bool& block_like) {
  block_like = false;
  if (!peek_block_like(c)) return expr(c, Context{});
  KALMO_GUARD_DEPTH(c);
  KALMO_CHECK(primary(c, Context{}, nullptr));
  if (!c.peek_punct('?') && !(c.peek_punct('.') && !c.peek_op(".."))) {
    block_like = true;
    return {};
  }
  KALMO_CHECK(postfix(c, nullptr));
  return assoc_rest(c, /*lhs_let=*/false, kAssign, Context{}, nullptr);
}

// ---- Binary operators ----------------------------------------------------
//
// `has_let` (when given) learns whether the expression read is a `let`
// or an `&&` chain with a `let` among its operands: a `let` operand
// may be followed by `&&` alone.

Status assoc(Cursor& c, int min_prec, Context ctx, bool* has_let) {
  KALMO_GUARD_DEPTH(c);
  if (has_let) *has_let = false;
  if (peek_range_op(c)) return range(c, ctx);  // `..`, `..b`, `..=b`
  bool lhs_let = false;
  KALMO_CHECK(unary(c, ctx, &lhs_let));
  return assoc_rest(c, lhs_let, min_prec, ctx, has_let);
}

// The operators after a first operand, which `lhs_let` describes.
Status assoc_rest(Cursor& c, bool lhs_let, int min_prec, Context ctx,
                  bool* has_let) {
  // Whether any operand so far is a `let`, and whether the expression
  // read so far is a `let` chain.
  bool seen_let = lhs_let;
  bool chain_let = lhs_let;
  ChainDepth depth;
  while (true) {
    if (c.peek_op("...")) return c.error("unexpected token: `...`");
    if (c.peek_op("<-")) return c.error("unexpected token: `<-`");
    if (peek_range_op(c)) {
      if (min_prec > kRange) break;
      if (seen_let) return let_chain_error(c);
      // A range takes no further binary operator.
      return range(c, ctx);
    }
    if (c.peek_keyword("as")) {
      if (min_prec > kCast) break;
      if (!depth.add_link()) return DepthGuard::error(c);
      c.advance();
      KALMO_CHECK(recognize_type_no_bounds(c));
      chain_let = false;
      continue;
    }
    const BinaryOpInfo* info = peek_binary_op(c);
    if (!info || info->prec < min_prec) break;
    // `=>` ends a match arm's pattern or guard; it is no operator.
    if (info->kind == OpKind::Assign && c.peek_op("=>")) break;
    if (seen_let && info->kind != OpKind::And) return let_chain_error(c);
    if (!depth.add_link()) return DepthGuard::error(c);
    c.advance(info->text.size());
    Context rhs_ctx = ctx;
    rhs_ctx.allow_let = ctx.allow_let && info->kind == OpKind::And;
    // Assignment is right-associative; the others bind their right
    // operand one level tighter.
    int rhs_prec = info->prec == kAssign ? kAssign : info->prec + 1;
    bool rhs_let = false;
    KALMO_CHECK(assoc(c, rhs_prec, rhs_ctx, &rhs_let));
    seen_let = seen_let || rhs_let;
    chain_let = info->kind == OpKind::And && (chain_let || rhs_let);
    if (info->kind == OpKind::Compare) {
      const BinaryOpInfo* next = peek_binary_op(c);
      if (next && next->kind == OpKind::Compare) {
        return c.error("comparison operators cannot be chained");
      }
    }
  }
  if (has_let) *has_let = chain_let;
  return {};
}

MacroError let_chain_error(const Cursor& c) {
  return c.error(
      "expected `&&` or the end of the condition after a `let` operand");
}

// A range operator and its end operand, when there is one: `..=`
// requires it.
Status range(Cursor& c, Context ctx) {
  const Span op_span = c.span();
  const bool closed = c.skip_op("..=");
  if (!closed) c.advance(2);
  if (!can_begin_expr(c, ctx)) {
    if (closed) return MacroError::at(op_span, "inclusive range with no end");
    return {};
  }
  ctx.allow_let = false;
  return assoc(c, kOr, ctx, nullptr);
}

// ---- Prefix operators ----------------------------------------------------

// `-x`, `!x`, `*x`, a borrow, or an operand with its postfix operators;
// outer attributes before any of them (`#[attr] x`).
Status unary(Cursor& c, Context ctx, bool* is_let) {
  KALMO_GUARD_DEPTH(c);
  if (c.peek_punct('#')) {
    KALMO_CHECK(recognize_outer_attrs(c));
    return unary(c, ctx, is_let);
  }
  ctx.allow_let = ctx.allow_let && c.peek_keyword("let");
  if (c.skip_punct('-') || c.skip_punct('!') || c.skip_punct('*')) {
    return unary(c, ctx, nullptr);
  }
  if (c.peek_punct('&')) return borrow(c, ctx);
  bool primary_let = false;
  bool extended = false;
  KALMO_CHECK(primary(c, ctx, &primary_let));
  KALMO_CHECK(postfix(c, &extended));
  if (is_let) *is_let = primary_let && !extended;
  return {};
}

// `&x`, `&mut x`, `&raw const x`, `&raw mut x`; a joint `&&` is two
// borrows.
Status borrow(Cursor& c, Context ctx) {
  const TokenTree& amp = c.next();
  if (amp.spacing() == Spacing::Joint && c.peek_punct('&')) {
    KALMO_GUARD_DEPTH(c);
    return borrow(c, ctx);
  }
  if (!c.skip_keyword("mut") && c.peek_keyword("raw") &&
      (c.peek_keyword("const", 1) || c.peek_keyword("mut", 1))) {
    c.advance(2);
  }
  return unary(c, ctx, nullptr);
}

// ---- Postfix operators ---------------------------------------------------

// `x?`, `x.field`, `x.method(args)`, `f(args)`, `a[i]`, any number of
// them; `extended` learns whether there was one.
Status postfix(Cursor& c, bool* extended) {
  ChainDepth depth;
  while (true) {
    bool more = c.peek_punct('?') || (c.peek_punct('.') && !c.peek_op("..")) ||
                c.peek_group(Delimiter::Parenthesis) ||
                c.peek_group(Delimiter::Bracket);
    if (!more) return {};
    if (!depth.add_link()) return DepthGuard::error(c);
    if (extended) *extended = true;
    if (c.skip_punct('?')) continue;
    if (c.peek_punct('.')) {
      KALMO_CHECK(dot(c));
    } else if (c.peek_group(Delimiter::Parenthesis)) {
      KALMO_CHECK(expr_list(c.next()));
    } else {
      KALMO_CHECK(whole_group(c.next()));
    }
  }
}

// After a `.`: `.await`, `.field`, `.0`, `.0.1` (the lexer makes `0.1`
// one float literal), `.method::<T>(args)`.
Status dot(Cursor& c) {
  c.advance();
  if (c.eof()) return c.error("expected field name or method");
  const TokenTree& t = *c.peek();
  if (t.is_keyword("await")) {
    c.advance();
    if (c.peek_group(Delimiter::Parenthesis)) {
      return c.error("`await` is not a method call");
    }
    return {};
  }
  if (is_tuple_index(t) || is_tuple_index_pair(t)) {
    c.advance();
    return {};
  }
  if (!is_path_segment_ident(&t)) {
    return c.error("expected field name or method");
  }
  c.advance();
  if (c.peek_op("::")) {
    KALMO_CHECK(recognize_generic_args(c));
    if (!c.peek_group(Delimiter::Parenthesis)) {
      return c.error("expected `(` after a method's generic arguments");
    }
  }
  if (c.peek_group(Delimiter::Parenthesis)) return expr_list(c.next());
  return {};
}

// ---- Groups --------------------------------------------------------------

// Comma-separated expressions inside a group, a trailing comma allowed:
// call arguments, `(a, b)`, `(a,)`, `()`, `(x)`.
Status expr_list(const TokenTree& group) {
  Cursor inner(group.stream(), group.span());
  return comma_separated<ListEnd::Group>(
      inner, "expected `,`",
      [&](Cursor&) KALMO_LAMBDA_INLINE { return expr(inner, Context{}); });
}

// One expression that fills the whole group.
Status whole_group(const TokenTree& group) {
  Cursor inner(group.stream(), group.span());
  KALMO_CHECK(expr(inner, Context{}));
  if (!inner.eof()) return inner.error("unexpected token");
  return {};
}

// A substituted `$e:expr` or `$l:literal`: one operand, whatever its
// contents.
Status invisible_group(Cursor& c) {
  c.advance();
  return {};
}

// `[a, b]`, `[value; len]`.
Status array_or_repeat(Cursor& c) {
  const TokenTree& bracket = c.next();
  Cursor inner(bracket.stream(), bracket.span());
  if (inner.eof()) return {};
  KALMO_CHECK(expr(inner, Context{}));
  if (inner.skip_punct(';')) {
    KALMO_CHECK(expr(inner, Context{}));
    if (!inner.eof()) return inner.error("expected `]`");
    return {};
  }
  if (inner.eof()) return {};
  if (!inner.skip_punct(',')) return inner.error("expected `,` or `;`");
  return comma_separated<ListEnd::Group>(
      inner, "expected `,` or `;`",
      [&](Cursor&) KALMO_LAMBDA_INLINE { return expr(inner, Context{}); });
}

// ---- Atoms ---------------------------------------------------------------

bool peek_block_like(const Cursor& c) {
  size_t at = c.peek_lifetime() && c.peek_punct(':', 2) ? 3 : 0;
  if (c.peek_group(Delimiter::Brace, at)) return true;
  if (at == 0 && (c.peek_keyword("unsafe") || c.peek_keyword("const")) &&
      c.peek_group(Delimiter::Brace, 1)) {
    return true;
  }
  return c.peek_keyword("loop", at) || c.peek_keyword("while", at) ||
         (c.peek_keyword("for", at) && !c.peek_punct('<', at + 1)) ||
         (at == 0 && (c.peek_keyword("if") || c.peek_keyword("match")));
}

// `is_let` (when given) learns whether the operand is a `let`.
Status primary(Cursor& c, Context ctx, bool* is_let) {
  KALMO_GUARD_DEPTH(c);
  if (c.eof()) return c.error("expected expression");
  const TokenTree& t = *c.peek();

  switch (t.kind()) {
    case TokenKind::Literal:  // `1`, `"s"`, `b'x'`
      c.advance();
      return {};
    case TokenKind::Group:
      switch (t.delimiter()) {
        case Delimiter::Parenthesis:
          return expr_list(c.next());
        case Delimiter::Bracket:
          return array_or_repeat(c);
        case Delimiter::Brace:  // `{ … }`, not read
          c.advance();
          return {};
        case Delimiter::None:
          return invisible_group(c);
      }
      break;
    case TokenKind::Punct:
      if (t.is_punct('|')) return closure(c, ctx);
      if (c.peek_lifetime()) return labelled(c);
      break;
    case TokenKind::Ident:
      if (t.is_raw()) break;
      if (t.is_keyword("true") || t.is_keyword("false") || t.is_keyword("_")) {
        c.advance();
        return {};
      }
      if (t.is_keyword("if")) return if_expr(c);
      if (t.is_keyword("match")) return match_expr(c);
      if (t.is_keyword("loop") || t.is_keyword("while") ||
          (t.is_keyword("for") && !c.peek_punct('<', 1))) {
        return loop_expr(c);
      }
      if (t.is_keyword("let")) {
        if (!ctx.allow_let) {
          return c.error("expected expression, found `let` statement");
        }
        if (is_let) *is_let = true;
        return let_expr(c, ctx);
      }
      // `unsafe { … }`, `const { … }`, `try { … }`.
      if ((t.is_keyword("unsafe") || t.is_keyword("const") ||
           t.is_keyword("try")) &&
          c.peek_group(Delimiter::Brace, 1)) {
        c.advance(2);
        return {};
      }
      if (t.is_keyword("async") || t.is_keyword("move") ||
          t.is_keyword("for")) {
        return async_or_closure(c, ctx);
      }
      if (t.is_keyword("return") || t.is_keyword("yield") ||
          t.is_keyword("become")) {
        return jump(c, ctx);
      }
      if (t.is_keyword("break")) return break_expr(c, ctx);
      if (t.is_keyword("continue")) {  // `continue 'a`
        c.advance();
        if (c.peek_lifetime()) c.advance(2);
        return {};
      }
      break;
  }
  if (peek_expr_path_start(c)) return path_start(c, ctx);
  return c.error("expected expression");
}

// `'a: { … }`, `'a: loop { … }`, `'a: while …`, `'a: for …`.
Status labelled(Cursor& c) {
  if (!peek_single_colon(c, 2)) {
    c.advance(2);
    return c.error("expected `:` after a label");
  }
  c.advance(3);
  if (c.skip_group(Delimiter::Brace)) return {};
  if (c.peek_keyword("loop") || c.peek_keyword("while") ||
      c.peek_keyword("for")) {
    return loop_expr(c);
  }
  return c.error("expected `while`, `for`, `loop` or `{` after a label");
}

Status body_block(Cursor& c) {
  if (!c.skip_group(Delimiter::Brace)) return c.error("expected `{`");
  return {};
}

// `if cond { … } else if … else { … }`.
Status if_expr(Cursor& c) {
  c.advance();
  KALMO_CHECK(condition(c, /*no_struct=*/true));
  KALMO_CHECK(body_block(c));
  if (!c.skip_keyword("else")) return {};
  if (c.peek_keyword("if")) {
    KALMO_GUARD_DEPTH(c);
    return if_expr(c);
  }
  return body_block(c);
}

// `let pat = expr`, only as an operand of an `if`/`while` condition or a
// match guard (let chains).
Status let_expr(Cursor& c, Context ctx) {
  c.advance();
  KALMO_CHECK(recognize_pat(c));
  if (!peek_single_eq(c)) return c.error("expected `=`");
  c.advance();
  // The scrutinee binds tighter than `&&`, so that `let a = b && c`
  // chains `c` as the next condition.
  return assoc(c, kAnd + 1, Context{ctx.no_struct, /*allow_let=*/false},
               nullptr);
}

// `loop { … }`, `while cond { … }`, `for pat in expr { … }`.
Status loop_expr(Cursor& c) {
  if (c.skip_keyword("loop")) return body_block(c);
  if (c.skip_keyword("while")) {
    KALMO_CHECK(condition(c, /*no_struct=*/true));
    return body_block(c);
  }
  c.advance();  // `for`
  KALMO_CHECK(recognize_pat(c));
  if (!c.skip_keyword("in")) return c.error("expected `in`");
  KALMO_CHECK(expr(c, Context{/*no_struct=*/true, false}));
  return body_block(c);
}

// `match x { arms }`: the arms are read.
Status match_expr(Cursor& c) {
  c.advance();
  KALMO_CHECK(expr(c, Context{/*no_struct=*/true, false}));
  if (!c.peek_group(Delimiter::Brace)) return c.error("expected `{`");
  const TokenTree& brace = c.next();
  Cursor inner(brace.stream(), brace.span());
  KALMO_CHECK(parse_inner_attrs(inner));
  while (!inner.eof()) KALMO_CHECK(match_arm(inner));
  return {};
}

// `#[attr] pat if guard => body,`
Status match_arm(Cursor& c) {
  KALMO_CHECK(recognize_outer_attrs(c));
  KALMO_CHECK(recognize_pat(c));
  if (c.skip_keyword("if")) KALMO_CHECK(condition(c, /*no_struct=*/false));
  if (!c.skip_op("=>")) return c.error("expected `=>`");
  bool block_like = false;
  KALMO_CHECK(arm_body(c, block_like));
  if (!c.skip_punct(',') && !block_like && !c.eof()) {
    return c.error("expected `,` after a match arm");
  }
  return {};
}

// `async {…}`, `async move {…}`, or a closure with `async`, `move` or a
// `for<'a>` binder.
Status async_or_closure(Cursor& c, Context ctx) {
  if (c.peek_keyword("for")) {
    return c.error("closure binders `for<…>` are not supported");
  }
  if (c.peek_keyword("async")) {
    if (c.peek_group(Delimiter::Brace, 1) ||
        (c.peek_keyword("move", 1) && c.peek_group(Delimiter::Brace, 2))) {
      c.advance();
      c.skip_keyword("move");
      c.advance();
      return {};
    }
    c.advance();
  }
  c.skip_keyword("move");
  if (!c.peek_punct('|')) return c.error("expected `|`");
  return closure(c, ctx);
}

// `|a: T, b| -> R { … }`, `|| x`, after any `async` and `move`. With a
// return type the body is a block.
Status closure(Cursor& c, Context ctx) {
  const TokenTree& open_bar = c.next();
  // `||`: no parameters.
  bool closed = open_bar.spacing() == Spacing::Joint && c.skip_punct('|');
  while (!closed) {
    if (c.skip_punct('|')) break;
    bool comma = false;
    KALMO_CHECK(closure_param(c, comma));
    if (!comma) {
      if (!c.skip_punct('|')) return c.error("expected `,` or `|`");
      closed = true;
    }
  }
  if (c.peek_op("->")) {
    KALMO_CHECK(recognize_return_type(c, /*allow_bounds=*/false));
    if (!c.skip_group(Delimiter::Brace)) {
      return c.error("expected `{` after a closure's return type");
    }
    return {};
  }
  ctx.allow_let = false;
  return assoc(c, kAssign, ctx, nullptr);
}

// One closure parameter: attributes, a pattern, an optional `: Type`,
// and the comma after it (`comma` learns whether there was one).
Status closure_param(Cursor& c, bool& comma) {
  KALMO_CHECK(recognize_outer_attrs(c));
  KALMO_CHECK(recognize_pat_no_top_alt(c));
  if (peek_single_colon(c)) {
    c.advance();
    KALMO_CHECK(recognize_type(c));
  }
  comma = c.skip_punct(',');
  return {};
}

// `return value?`, `yield value?`, `become call`.
Status jump(Cursor& c, Context ctx) {
  const bool become = c.peek_keyword("become");
  c.advance();
  if (!can_begin_expr(c, ctx) && !become) return {};
  ctx.allow_let = false;
  return assoc(c, kAssign, ctx, nullptr);
}

// `break 'a value`.
Status break_expr(Cursor& c, Context ctx) {
  c.advance();
  if (c.peek_lifetime()) c.advance(2);
  if (!can_begin_expr(c, ctx)) return {};
  ctx.allow_let = false;
  return assoc(c, kAssign, ctx, nullptr);
}

// A path expression (`x`, `a::b::<T>`, `<T as Trait>::f`), a macro
// invocation (`m!(…)`, `m![…]`, `m! {…}`) or a struct literal.
Status path_start(Cursor& c, Context ctx) {
  PathShape path;
  KALMO_CHECK(recognize_qualified_path(c, PathStyle::Expr, &path));
  if (c.peek_punct('!') && !c.peek_op("!=") && !path.qualified &&
      (c.peek_group(Delimiter::Parenthesis, 1) ||
       c.peek_group(Delimiter::Bracket, 1) ||
       c.peek_group(Delimiter::Brace, 1))) {
    c.advance(2);
    return {};
  }
  if (c.peek_group(Delimiter::Brace) && !ctx.no_struct) {
    return struct_literal(c);
  }
  return {};
}

// `P { a, b: 1, 0: x, #[cfg(x)] c, ..base }`.
Status struct_literal(Cursor& c) {
  const TokenTree& brace = c.next();
  Cursor inner(brace.stream(), brace.span());
  return comma_separated<ListEnd::Group>(
      inner, "expected `,` or `}`", [&](Cursor& inner) -> Status {
        // `..base` ends the fields.
        if (peek_range_op(inner) && !inner.peek_op("..=")) {
          inner.advance(2);
          if (!inner.eof()) KALMO_CHECK(expr(inner, Context{}));
          if (!inner.eof()) return inner.error("expected `}` after the base");
          return {};
        }
        KALMO_CHECK(recognize_outer_attrs(inner));
        const TokenTree* member = inner.peek();
        bool named =
            member && (is_plain_ident(member) || is_tuple_index(*member));
        if (!named) return inner.error("expected identifier");
        inner.advance();
        if (peek_single_colon(inner)) {
          inner.advance();
          return expr(inner, Context{});
        }
        if (!is_plain_ident(member)) return inner.error("expected `:`");
        return {};
      });
}

}  // namespace expr_grammar

Status recognize_expr(Cursor& c) {
  return expr_grammar::expr(c, expr_grammar::Context{});
}

Status recognize_expr_no_struct(Cursor& c) {
  return expr_grammar::expr(c,
                            expr_grammar::Context{/*no_struct=*/true, false});
}

Result<TokenRange> parse_expr(Cursor& c) {
  return c.recognized(recognize_expr);
}

// An expression of one tree that is an invisible group stands for the
// expression the group holds, when the group holds exactly one.
const TokenTree* literal_token(const TokenRange& expr) {
  if (expr.size() != 1) return nullptr;
  const TokenTree* tree = through_invisible_groups(&expr[0]);
  if (tree->is_literal() || tree->is_keyword("true") ||
      tree->is_keyword("false")) {
    return tree;
  }
  return nullptr;
}

TokenRange inside_invisible_groups(const TokenRange& expr) {
  TokenRange written = expr;
  while (written.size() == 1 && written[0].is_group(Delimiter::None)) {
    const TokenTree& group = written[0];
    Cursor inner(group.stream(), group.span());
    if (!recognize_expr(inner).ok() || !inner.eof()) break;
    written = TokenRange::whole(group.stream());
  }
  return written;
}

}  // namespace kalmo::syntax
