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
bool is_tuple_index_pair(const TokenTree& t) {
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
    for (DepthGuard* link : links_) delete link;
  }

  // False once the chain is nested too deep.
  bool add_link() {
    // The slot first, so that a failed allocation leaks no guard.
    links_.push_back(nullptr);
    links_.back() = new DepthGuard;
    return !links_.back()->exceeded();
  }

 private:
  Vec<DepthGuard*> links_;
};

class ExprGrammar {
 public:
  explicit ExprGrammar(Cursor& c) : c_(c) {}

  Status expr(Context ctx) { return assoc(kAssign, ctx, nullptr); }

  // A condition of `if`/`while` or a match guard: `let` operands joined by
  // `&&` are allowed at its top.
  Status condition(bool no_struct) {
    return assoc(kAssign, Context{no_struct, /*allow_let=*/true}, nullptr);
  }

  // The body of a match arm. One that starts with a block-like expression
  // ends after it, unless `.` or `?` continue it; `block_like` tells the
  // caller whether the arm may go without a comma.
  Status arm_body(bool& block_like) {
    block_like = false;
    if (!peek_block_like()) return expr(Context{});
    KALMO_GUARD_DEPTH(c_);
    KALMO_CHECK(primary(Context{}, nullptr));
    if (!c_.peek_punct('?') && !(c_.peek_punct('.') && !c_.peek_op(".."))) {
      block_like = true;
      return {};
    }
    KALMO_CHECK(postfix(nullptr));
    return assoc_rest(/*lhs_let=*/false, kAssign, Context{}, nullptr);
  }

 private:
  // ---- Binary operators ----------------------------------------------------
  //
  // `has_let` (when given) learns whether the expression read is a `let`
  // or an `&&` chain with a `let` among its operands: a `let` operand
  // may be followed by `&&` alone.

  Status assoc(int min_prec, Context ctx, bool* has_let) {
    KALMO_GUARD_DEPTH(c_);
    if (has_let) *has_let = false;
    if (peek_range_op(c_)) return range(ctx);  // `..`, `..b`, `..=b`
    bool lhs_let = false;
    KALMO_CHECK(unary(ctx, &lhs_let));
    return assoc_rest(lhs_let, min_prec, ctx, has_let);
  }

  // The operators after a first operand, which `lhs_let` describes.
  Status assoc_rest(bool lhs_let, int min_prec, Context ctx, bool* has_let) {
    // Whether any operand so far is a `let`, and whether the expression
    // read so far is a `let` chain.
    bool seen_let = lhs_let;
    bool chain_let = lhs_let;
    ChainDepth depth;
    while (true) {
      if (c_.peek_op("...")) return c_.error("unexpected token: `...`");
      if (c_.peek_op("<-")) return c_.error("unexpected token: `<-`");
      if (peek_range_op(c_)) {
        if (min_prec > kRange) break;
        if (seen_let) return let_chain_error();
        // A range takes no further binary operator.
        return range(ctx);
      }
      if (c_.peek_keyword("as")) {
        if (min_prec > kCast) break;
        if (!depth.add_link()) return DepthGuard::error(c_);
        c_.advance();
        KALMO_CHECK(recognize_type_no_bounds(c_));
        chain_let = false;
        continue;
      }
      const BinaryOpInfo* info = peek_binary_op(c_);
      if (!info || info->prec < min_prec) break;
      // `=>` ends a match arm's pattern or guard; it is no operator.
      if (info->kind == OpKind::Assign && c_.peek_op("=>")) break;
      if (seen_let && info->kind != OpKind::And) return let_chain_error();
      if (!depth.add_link()) return DepthGuard::error(c_);
      c_.advance(info->text.size());
      Context rhs_ctx = ctx;
      rhs_ctx.allow_let = ctx.allow_let && info->kind == OpKind::And;
      // Assignment is right-associative; the others bind their right
      // operand one level tighter.
      int rhs_prec = info->prec == kAssign ? kAssign : info->prec + 1;
      bool rhs_let = false;
      KALMO_CHECK(assoc(rhs_prec, rhs_ctx, &rhs_let));
      seen_let = seen_let || rhs_let;
      chain_let = info->kind == OpKind::And && (chain_let || rhs_let);
      if (info->kind == OpKind::Compare) {
        const BinaryOpInfo* next = peek_binary_op(c_);
        if (next && next->kind == OpKind::Compare) {
          return c_.error("comparison operators cannot be chained");
        }
      }
    }
    if (has_let) *has_let = chain_let;
    return {};
  }

  MacroError let_chain_error() const {
    return c_.error(
        "expected `&&` or the end of the condition after a `let` operand");
  }

  // A range operator and its end operand, when there is one: `..=`
  // requires it.
  Status range(Context ctx) {
    const Span op_span = c_.span();
    const bool closed = c_.skip_op("..=");
    if (!closed) c_.advance(2);
    if (!can_begin_expr(c_, ctx)) {
      if (closed) return MacroError::at(op_span, "inclusive range with no end");
      return {};
    }
    ctx.allow_let = false;
    return assoc(kOr, ctx, nullptr);
  }

  // ---- Prefix operators ----------------------------------------------------

  // `-x`, `!x`, `*x`, a borrow, or an operand with its postfix operators;
  // outer attributes before any of them (`#[attr] x`).
  Status unary(Context ctx, bool* is_let) {
    KALMO_GUARD_DEPTH(c_);
    if (c_.peek_punct('#')) {
      KALMO_CHECK(recognize_outer_attrs(c_));
      return unary(ctx, is_let);
    }
    ctx.allow_let = ctx.allow_let && c_.peek_keyword("let");
    if (c_.skip_punct('-') || c_.skip_punct('!') || c_.skip_punct('*')) {
      return unary(ctx, nullptr);
    }
    if (c_.peek_punct('&')) return borrow(ctx);
    bool primary_let = false;
    bool extended = false;
    KALMO_CHECK(primary(ctx, &primary_let));
    KALMO_CHECK(postfix(&extended));
    if (is_let) *is_let = primary_let && !extended;
    return {};
  }

  // `&x`, `&mut x`, `&raw const x`, `&raw mut x`; a joint `&&` is two
  // borrows.
  Status borrow(Context ctx) {
    const TokenTree& amp = c_.next();
    if (amp.spacing() == Spacing::Joint && c_.peek_punct('&')) {
      KALMO_GUARD_DEPTH(c_);
      return borrow(ctx);
    }
    if (!c_.skip_keyword("mut") && c_.peek_keyword("raw") &&
        (c_.peek_keyword("const", 1) || c_.peek_keyword("mut", 1))) {
      c_.advance(2);
    }
    return unary(ctx, nullptr);
  }

  // ---- Postfix operators ---------------------------------------------------

  // `x?`, `x.field`, `x.method(args)`, `f(args)`, `a[i]`, any number of
  // them; `extended` learns whether there was one.
  Status postfix(bool* extended) {
    ChainDepth depth;
    while (true) {
      bool more = c_.peek_punct('?') ||
                  (c_.peek_punct('.') && !c_.peek_op("..")) ||
                  c_.peek_group(Delimiter::Parenthesis) ||
                  c_.peek_group(Delimiter::Bracket);
      if (!more) return {};
      if (!depth.add_link()) return DepthGuard::error(c_);
      if (extended) *extended = true;
      if (c_.skip_punct('?')) continue;
      if (c_.peek_punct('.')) {
        KALMO_CHECK(dot());
      } else if (c_.peek_group(Delimiter::Parenthesis)) {
        KALMO_CHECK(expr_list(c_.next()));
      } else {
        KALMO_CHECK(whole_group(c_.next()));
      }
    }
  }

  // After a `.`: `.await`, `.field`, `.0`, `.0.1` (the lexer makes `0.1`
  // one float literal), `.method::<T>(args)`.
  Status dot() {
    c_.advance();
    if (c_.eof()) return c_.error("expected field name or method");
    const TokenTree& t = *c_.peek();
    if (t.is_keyword("await")) {
      c_.advance();
      if (c_.peek_group(Delimiter::Parenthesis)) {
        return c_.error("`await` is not a method call");
      }
      return {};
    }
    if (is_tuple_index(t) || is_tuple_index_pair(t)) {
      c_.advance();
      return {};
    }
    if (!is_path_segment_ident(&t)) {
      return c_.error("expected field name or method");
    }
    c_.advance();
    if (c_.peek_op("::")) {
      KALMO_CHECK(recognize_generic_args(c_));
      if (!c_.peek_group(Delimiter::Parenthesis)) {
        return c_.error("expected `(` after a method's generic arguments");
      }
    }
    if (c_.peek_group(Delimiter::Parenthesis)) return expr_list(c_.next());
    return {};
  }

  // ---- Groups --------------------------------------------------------------

  // Comma-separated expressions inside a group, a trailing comma allowed:
  // call arguments, `(a, b)`, `(a,)`, `()`, `(x)`.
  static Status expr_list(const TokenTree& group) {
    Cursor inner(group.stream(), group.span());
    ExprGrammar grammar(inner);
    return comma_separated<ListEnd::Group>(inner, "expected `,`", [&](Cursor&) {
      return grammar.expr(Context{});
    });
  }

  // One expression that fills the whole group.
  static Status whole_group(const TokenTree& group) {
    Cursor inner(group.stream(), group.span());
    KALMO_CHECK(ExprGrammar(inner).expr(Context{}));
    if (!inner.eof()) return inner.error("unexpected token");
    return {};
  }

  // A substituted `$e:expr` or `$l:literal`: one operand, whatever its
  // contents.
  Status invisible_group() {
    c_.advance();
    return {};
  }

  // `[a, b]`, `[value; len]`.
  Status array_or_repeat() {
    const TokenTree& bracket = c_.next();
    Cursor inner(bracket.stream(), bracket.span());
    ExprGrammar grammar(inner);
    if (inner.eof()) return {};
    KALMO_CHECK(grammar.expr(Context{}));
    if (inner.skip_punct(';')) {
      KALMO_CHECK(grammar.expr(Context{}));
      if (!inner.eof()) return inner.error("expected `]`");
      return {};
    }
    if (inner.eof()) return {};
    if (!inner.skip_punct(',')) return inner.error("expected `,` or `;`");
    return comma_separated<ListEnd::Group>(
        inner, "expected `,` or `;`",
        [&](Cursor&) { return grammar.expr(Context{}); });
  }

  // ---- Atoms ---------------------------------------------------------------

  bool peek_block_like() const {
    size_t at = c_.peek_lifetime() && c_.peek_punct(':', 2) ? 3 : 0;
    if (c_.peek_group(Delimiter::Brace, at)) return true;
    if (at == 0 && (c_.peek_keyword("unsafe") || c_.peek_keyword("const")) &&
        c_.peek_group(Delimiter::Brace, 1)) {
      return true;
    }
    return c_.peek_keyword("loop", at) || c_.peek_keyword("while", at) ||
           (c_.peek_keyword("for", at) && !c_.peek_punct('<', at + 1)) ||
           (at == 0 && (c_.peek_keyword("if") || c_.peek_keyword("match")));
  }

  // `is_let` (when given) learns whether the operand is a `let`.
  Status primary(Context ctx, bool* is_let) {
    KALMO_GUARD_DEPTH(c_);
    if (c_.eof()) return c_.error("expected expression");
    const TokenTree& t = *c_.peek();

    switch (t.kind()) {
      case TokenKind::Literal:  // `1`, `"s"`, `b'x'`
        c_.advance();
        return {};
      case TokenKind::Group:
        switch (t.delimiter()) {
          case Delimiter::Parenthesis:
            return expr_list(c_.next());
          case Delimiter::Bracket:
            return array_or_repeat();
          case Delimiter::Brace:  // `{ … }`, not read
            c_.advance();
            return {};
          case Delimiter::None:
            return invisible_group();
        }
        break;
      case TokenKind::Punct:
        if (t.is_punct('|')) return closure(ctx);
        if (c_.peek_lifetime()) return labelled();
        break;
      case TokenKind::Ident:
        if (t.is_raw()) break;
        if (t.is_keyword("true") || t.is_keyword("false") ||
            t.is_keyword("_")) {
          c_.advance();
          return {};
        }
        if (t.is_keyword("if")) return if_expr();
        if (t.is_keyword("match")) return match_expr();
        if (t.is_keyword("loop") || t.is_keyword("while") ||
            (t.is_keyword("for") && !c_.peek_punct('<', 1))) {
          return loop_expr();
        }
        if (t.is_keyword("let")) {
          if (!ctx.allow_let) {
            return c_.error("expected expression, found `let` statement");
          }
          if (is_let) *is_let = true;
          return let_expr(ctx);
        }
        // `unsafe { … }`, `const { … }`, `try { … }`.
        if ((t.is_keyword("unsafe") || t.is_keyword("const") ||
             t.is_keyword("try")) &&
            c_.peek_group(Delimiter::Brace, 1)) {
          c_.advance(2);
          return {};
        }
        if (t.is_keyword("async") || t.is_keyword("move") ||
            t.is_keyword("for")) {
          return async_or_closure(ctx);
        }
        if (t.is_keyword("return") || t.is_keyword("yield") ||
            t.is_keyword("become")) {
          return jump(ctx);
        }
        if (t.is_keyword("break")) return break_expr(ctx);
        if (t.is_keyword("continue")) {  // `continue 'a`
          c_.advance();
          if (c_.peek_lifetime()) c_.advance(2);
          return {};
        }
        break;
    }
    if (peek_expr_path_start(c_)) return path_start(ctx);
    return c_.error("expected expression");
  }

  // `'a: { … }`, `'a: loop { … }`, `'a: while …`, `'a: for …`.
  Status labelled() {
    if (!peek_single_colon(c_, 2)) {
      c_.advance(2);
      return c_.error("expected `:` after a label");
    }
    c_.advance(3);
    if (c_.skip_group(Delimiter::Brace)) return {};
    if (c_.peek_keyword("loop") || c_.peek_keyword("while") ||
        c_.peek_keyword("for")) {
      return loop_expr();
    }
    return c_.error("expected `while`, `for`, `loop` or `{` after a label");
  }

  Status body_block() {
    if (!c_.skip_group(Delimiter::Brace)) return c_.error("expected `{`");
    return {};
  }

  // `if cond { … } else if … else { … }`.
  Status if_expr() {
    c_.advance();
    KALMO_CHECK(condition(/*no_struct=*/true));
    KALMO_CHECK(body_block());
    if (!c_.skip_keyword("else")) return {};
    if (c_.peek_keyword("if")) {
      KALMO_GUARD_DEPTH(c_);
      return if_expr();
    }
    return body_block();
  }

  // `let pat = expr`, only as an operand of an `if`/`while` condition or a
  // match guard (let chains).
  Status let_expr(Context ctx) {
    c_.advance();
    KALMO_CHECK(recognize_pat(c_));
    if (!peek_single_eq(c_)) return c_.error("expected `=`");
    c_.advance();
    // The scrutinee binds tighter than `&&`, so that `let a = b && c`
    // chains `c` as the next condition.
    return assoc(kAnd + 1, Context{ctx.no_struct, /*allow_let=*/false},
                 nullptr);
  }

  // `loop { … }`, `while cond { … }`, `for pat in expr { … }`.
  Status loop_expr() {
    if (c_.skip_keyword("loop")) return body_block();
    if (c_.skip_keyword("while")) {
      KALMO_CHECK(condition(/*no_struct=*/true));
      return body_block();
    }
    c_.advance();  // `for`
    KALMO_CHECK(recognize_pat(c_));
    if (!c_.skip_keyword("in")) return c_.error("expected `in`");
    KALMO_CHECK(expr(Context{/*no_struct=*/true, false}));
    return body_block();
  }

  // `match x { arms }`: the arms are read.
  Status match_expr() {
    c_.advance();
    KALMO_CHECK(expr(Context{/*no_struct=*/true, false}));
    if (!c_.peek_group(Delimiter::Brace)) return c_.error("expected `{`");
    const TokenTree& brace = c_.next();
    Cursor inner(brace.stream(), brace.span());
    KALMO_CHECK(parse_inner_attrs(inner));
    ExprGrammar arms(inner);
    while (!inner.eof()) KALMO_CHECK(arms.match_arm());
    return {};
  }

  // `#[attr] pat if guard => body,`
  Status match_arm() {
    KALMO_CHECK(recognize_outer_attrs(c_));
    KALMO_CHECK(recognize_pat(c_));
    if (c_.skip_keyword("if")) KALMO_CHECK(condition(/*no_struct=*/false));
    if (!c_.skip_op("=>")) return c_.error("expected `=>`");
    bool block_like = false;
    KALMO_CHECK(arm_body(block_like));
    if (!c_.skip_punct(',') && !block_like && !c_.eof()) {
      return c_.error("expected `,` after a match arm");
    }
    return {};
  }

  // `async {…}`, `async move {…}`, or a closure with `async`, `move` or a
  // `for<'a>` binder.
  Status async_or_closure(Context ctx) {
    if (c_.peek_keyword("for")) {
      return c_.error("closure binders `for<…>` are not supported");
    }
    if (c_.peek_keyword("async")) {
      if (c_.peek_group(Delimiter::Brace, 1) ||
          (c_.peek_keyword("move", 1) && c_.peek_group(Delimiter::Brace, 2))) {
        c_.advance();
        c_.skip_keyword("move");
        c_.advance();
        return {};
      }
      c_.advance();
    }
    c_.skip_keyword("move");
    if (!c_.peek_punct('|')) return c_.error("expected `|`");
    return closure(ctx);
  }

  // `|a: T, b| -> R { … }`, `|| x`, after any `async` and `move`. With a
  // return type the body is a block.
  Status closure(Context ctx) {
    const TokenTree& open_bar = c_.next();
    // `||`: no parameters.
    bool closed = open_bar.spacing() == Spacing::Joint && c_.skip_punct('|');
    while (!closed) {
      if (c_.skip_punct('|')) break;
      bool comma = false;
      KALMO_CHECK(closure_param(comma));
      if (!comma) {
        if (!c_.skip_punct('|')) return c_.error("expected `,` or `|`");
        closed = true;
      }
    }
    if (c_.peek_op("->")) {
      KALMO_CHECK(recognize_return_type(c_, /*allow_bounds=*/false));
      if (!c_.skip_group(Delimiter::Brace)) {
        return c_.error("expected `{` after a closure's return type");
      }
      return {};
    }
    ctx.allow_let = false;
    return assoc(kAssign, ctx, nullptr);
  }

  // One closure parameter: attributes, a pattern, an optional `: Type`,
  // and the comma after it (`comma` learns whether there was one).
  Status closure_param(bool& comma) {
    KALMO_CHECK(recognize_outer_attrs(c_));
    KALMO_CHECK(recognize_pat_no_top_alt(c_));
    if (peek_single_colon(c_)) {
      c_.advance();
      KALMO_CHECK(recognize_type(c_));
    }
    comma = c_.skip_punct(',');
    return {};
  }

  // `return value?`, `yield value?`, `become call`.
  Status jump(Context ctx) {
    const bool become = c_.peek_keyword("become");
    c_.advance();
    if (!can_begin_expr(c_, ctx) && !become) return {};
    ctx.allow_let = false;
    return assoc(kAssign, ctx, nullptr);
  }

  // `break 'a value`.
  Status break_expr(Context ctx) {
    c_.advance();
    if (c_.peek_lifetime()) c_.advance(2);
    if (!can_begin_expr(c_, ctx)) return {};
    ctx.allow_let = false;
    return assoc(kAssign, ctx, nullptr);
  }

  // A path expression (`x`, `a::b::<T>`, `<T as Trait>::f`), a macro
  // invocation (`m!(…)`, `m![…]`, `m! {…}`) or a struct literal.
  Status path_start(Context ctx) {
    PathShape path;
    KALMO_CHECK(recognize_qualified_path(c_, PathStyle::Expr, &path));
    if (c_.peek_punct('!') && !c_.peek_op("!=") && !path.qualified &&
        (c_.peek_group(Delimiter::Parenthesis, 1) ||
         c_.peek_group(Delimiter::Bracket, 1) ||
         c_.peek_group(Delimiter::Brace, 1))) {
      c_.advance(2);
      return {};
    }
    if (c_.peek_group(Delimiter::Brace) && !ctx.no_struct) {
      return struct_literal();
    }
    return {};
  }

  // `P { a, b: 1, 0: x, #[cfg(x)] c, ..base }`.
  Status struct_literal() {
    const TokenTree& brace = c_.next();
    Cursor inner(brace.stream(), brace.span());
    ExprGrammar fields(inner);
    return comma_separated<ListEnd::Group>(
        inner, "expected `,` or `}`", [&](Cursor& inner) -> Status {
          // `..base` ends the fields.
          if (peek_range_op(inner) && !inner.peek_op("..=")) {
            inner.advance(2);
            if (!inner.eof()) KALMO_CHECK(fields.expr(Context{}));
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
            return fields.expr(Context{});
          }
          if (!is_plain_ident(member)) return inner.error("expected `:`");
          return {};
        });
  }

  Cursor& c_;
};

}  // namespace expr_grammar

Status recognize_expr(Cursor& c) {
  return expr_grammar::ExprGrammar(c).expr(expr_grammar::Context{});
}

Status recognize_expr_no_struct(Cursor& c) {
  return expr_grammar::ExprGrammar(c).expr(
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
