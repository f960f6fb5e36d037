// Expression parsing: precedence climbing over binary operators, with
// prefix operators, postfix operators and atoms below it, following rustc's
// precedence, associativity and restrictions.

#include "syntax/expr.h"

#include <forward_list>
#include <string_view>
#include <utility>

#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/keywords.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace kalmo::syntax {

Expr::Expr(Expr&&) noexcept = default;
Expr::Expr(const Expr&) = default;
Expr& Expr::operator=(Expr&&) noexcept = default;
Expr::~Expr() = default;

// Named rather than anonymous, so that unity builds never mix these
// helpers up with another file's.
namespace expr_parsing {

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

struct BinaryOpInfo {
  std::string_view text;
  BinaryOp op;
  int prec;
};

// Longest operators first, so that `<<=` is not read as `<<` or `<`.
constexpr BinaryOpInfo kBinaryOps[] = {
    {"<<=", BinaryOp::ShlAssign, kAssign},
    {">>=", BinaryOp::ShrAssign, kAssign},
    {"&&", BinaryOp::And, kAnd},
    {"||", BinaryOp::Or, kOr},
    {"==", BinaryOp::Eq, kCompare},
    {"!=", BinaryOp::Ne, kCompare},
    {"<=", BinaryOp::Le, kCompare},
    {">=", BinaryOp::Ge, kCompare},
    {"<<", BinaryOp::Shl, kShift},
    {">>", BinaryOp::Shr, kShift},
    {"+=", BinaryOp::AddAssign, kAssign},
    {"-=", BinaryOp::SubAssign, kAssign},
    {"*=", BinaryOp::MulAssign, kAssign},
    {"/=", BinaryOp::DivAssign, kAssign},
    {"%=", BinaryOp::RemAssign, kAssign},
    {"^=", BinaryOp::BitXorAssign, kAssign},
    {"&=", BinaryOp::BitAndAssign, kAssign},
    {"|=", BinaryOp::BitOrAssign, kAssign},
    {"+", BinaryOp::Add, kSum},
    {"-", BinaryOp::Sub, kSum},
    {"*", BinaryOp::Mul, kProduct},
    {"/", BinaryOp::Div, kProduct},
    {"%", BinaryOp::Rem, kProduct},
    {"^", BinaryOp::BitXor, kBitXor},
    {"&", BinaryOp::BitAnd, kBitAnd},
    {"|", BinaryOp::BitOr, kBitOr},
    {"<", BinaryOp::Lt, kCompare},
    {">", BinaryOp::Gt, kCompare},
    {"=", BinaryOp::Assign, kAssign},
};

const BinaryOpInfo* peek_binary_op(const Cursor& c) {
  for (const BinaryOpInfo& info : kBinaryOps) {
    if (c.peek_op(info.text)) return &info;
  }
  return nullptr;
}

bool is_compare(BinaryOp op) {
  return op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt ||
         op == BinaryOp::Le || op == BinaryOp::Gt || op == BinaryOp::Ge;
}

bool peek_range_op(const Cursor& c) {
  return c.peek_op("..") && !c.peek_op("...");
}

// An unsuffixed decimal integer literal: a tuple index `0`, `1`.
bool is_tuple_index(const TokenTree& t) {
  return t.is_literal() && !t.text().empty() &&
         t.text().find_first_not_of("0123456789") == std::string::npos;
}

// `0.1` after a dot: two tuple indexes that the lexer read as one float.
bool is_tuple_index_pair(const TokenTree& t) {
  if (!t.is_literal()) return false;
  const std::string& text = t.text();
  size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
    return false;
  }
  return text.find_first_not_of("0123456789") == dot &&
         text.find_first_not_of("0123456789", dot + 1) == std::string::npos;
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
      static constexpr std::string_view kExprKeywords[] = {
          "true",  "false", "self",   "Self",  "super",    "crate",
          "if",    "match", "loop",   "while", "for",      "unsafe",
          "async", "move",  "return", "break", "continue", "yield",
          "let",   "const", "static", "_",     "try",      "become"};
      for (std::string_view word : kExprKeywords) {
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

// Each link of a chain that the parser builds in a loop (`a + b + c`,
// `x.f().g()`, `x as A as B`) makes the tree one level deeper, so each link
// counts as one level of nesting: the depth guard then bounds the depth of
// every expression tree, and with it every recursive walk over one
// (printing, copying, destroying).
class ChainDepth {
 public:
  // False once the chain is nested too deep.
  bool add_link() {
    links_.emplace_front();
    return !links_.front().exceeded();
  }

 private:
  std::forward_list<DepthGuard> links_;
};

class ExprParser {
 public:
  explicit ExprParser(Cursor& c) : c_(c) {}

  Result<Expr> expr(Context ctx) { return assoc(kAssign, ctx); }

  // A condition of `if`/`while` or a match guard: `let` operands joined by
  // `&&` are allowed at its top.
  Result<Expr> condition(bool no_struct) {
    return assoc(kAssign, Context{no_struct, /*allow_let=*/true});
  }

  // The body of a match arm. One that starts with a block-like expression
  // ends after it, unless `.` or `?` continue it; `block_like` tells the
  // caller whether the arm may go without a comma.
  Result<Expr> arm_body(bool& block_like) {
    block_like = false;
    if (!peek_block_like()) return expr(Context{});
    DepthGuard guard;
    if (guard.exceeded()) return DepthGuard::error(c_);
    KALMO_TRY(Expr head, primary(Context{}));
    if (!c_.peek_punct('?') && !(c_.peek_punct('.') && !c_.peek_op(".."))) {
      block_like = true;
      return head;
    }
    KALMO_TRY(Expr postfixed, postfix(std::move(head)));
    return assoc_rest(std::move(postfixed), kAssign, Context{});
  }

 private:
  // ---- Binary operators ----------------------------------------------------

  Result<Expr> assoc(int min_prec, Context ctx) {
    DepthGuard guard;
    if (guard.exceeded()) return DepthGuard::error(c_);
    if (peek_range_op(c_)) return prefix_range(ctx);
    KALMO_TRY(Expr lhs, unary(ctx));
    return assoc_rest(std::move(lhs), min_prec, ctx);
  }

  Result<Expr> assoc_rest(Expr lhs, int min_prec, Context ctx) {
    bool lhs_has_let = contains_let(lhs);
    ChainDepth depth;
    while (true) {
      if (c_.peek_op("...")) return c_.error("unexpected token: `...`");
      if (c_.peek_op("<-")) return c_.error("unexpected token: `<-`");
      if (peek_range_op(c_)) {
        if (min_prec > kRange) break;
        if (lhs_has_let) return let_chain_error();
        return infix_range(std::move(lhs), ctx);
      }
      if (c_.peek_keyword("as")) {
        if (min_prec > kCast) break;
        if (!depth.add_link()) return DepthGuard::error(c_);
        TokenTree as_token = c_.next();
        KALMO_TRY(Type ty, parse_type_no_bounds(c_));
        lhs = Expr{ExprCast{Box<Expr>(std::move(lhs)), std::move(as_token),
                            Box<Type>(std::move(ty))}};
        continue;
      }
      const BinaryOpInfo* info = peek_binary_op(c_);
      if (!info || info->prec < min_prec) break;
      // `=>` ends a match arm's pattern or guard; it is no operator.
      if (info->op == BinaryOp::Assign && c_.peek_op("=>")) break;
      if (lhs_has_let && info->op != BinaryOp::And) return let_chain_error();
      if (!depth.add_link()) return DepthGuard::error(c_);
      OpToken op{*c_.eat_op(info->text)};
      Context rhs_ctx = ctx;
      rhs_ctx.allow_let = ctx.allow_let && info->op == BinaryOp::And;
      // Assignment is right-associative; the others bind their right
      // operand one level tighter.
      int rhs_prec = info->prec == kAssign ? kAssign : info->prec + 1;
      KALMO_TRY(Expr rhs, assoc(rhs_prec, rhs_ctx));
      lhs_has_let = lhs_has_let || contains_let(rhs);
      lhs = Expr{ExprBinary{Box<Expr>(std::move(lhs)), info->op, std::move(op),
                            Box<Expr>(std::move(rhs))}};
      if (is_compare(info->op)) {
        const BinaryOpInfo* next = peek_binary_op(c_);
        if (next && is_compare(next->op)) {
          return c_.error("comparison operators cannot be chained");
        }
      }
    }
    return lhs;
  }

  static bool contains_let(const Expr& e) {
    if (e.get_if<ExprLet>()) return true;
    const ExprBinary* b = e.get_if<ExprBinary>();
    return b && b->op == BinaryOp::And &&
           (contains_let(*b->lhs) || contains_let(*b->rhs));
  }

  MacroError let_chain_error() const {
    return c_.error(
        "expected `&&` or the end of the condition after a `let` operand");
  }

  ExprRangeLimits eat_range_op(OpToken& op) {
    if (auto closed = c_.eat_op("..=")) {
      op = OpToken{std::move(*closed)};
      return ExprRangeLimits::Closed;
    }
    op = OpToken{*c_.eat_op("..")};
    return ExprRangeLimits::HalfOpen;
  }

  // The end operand of a range, when there is one: `..=` requires it.
  Result<std::optional<Box<Expr>>> range_end(ExprRangeLimits limits,
                                             const OpToken& op, Context ctx) {
    if (!can_begin_expr(c_, ctx)) {
      if (limits == ExprRangeLimits::Closed) {
        return MacroError::at(op.span(), "inclusive range with no end");
      }
      return std::optional<Box<Expr>>();
    }
    ctx.allow_let = false;
    KALMO_TRY(Expr end, assoc(kOr, ctx));
    return std::optional<Box<Expr>>(Box<Expr>(std::move(end)));
  }

  // `..`, `..b`, `..=b`. A range takes no further binary operator.
  Result<Expr> prefix_range(Context ctx) {
    OpToken op;
    ExprRangeLimits limits = eat_range_op(op);
    KALMO_TRY(std::optional<Box<Expr>> end, range_end(limits, op, ctx));
    return Expr{ExprRange{{}, limits, std::move(op), std::move(end)}};
  }

  Result<Expr> infix_range(Expr start, Context ctx) {
    OpToken op;
    ExprRangeLimits limits = eat_range_op(op);
    KALMO_TRY(std::optional<Box<Expr>> end, range_end(limits, op, ctx));
    return Expr{ExprRange{Box<Expr>(std::move(start)), limits, std::move(op),
                          std::move(end)}};
  }

  // ---- Prefix operators ----------------------------------------------------

  Result<Expr> unary(Context ctx) {
    DepthGuard guard;
    if (guard.exceeded()) return DepthGuard::error(c_);
    if (c_.peek_punct('#')) {
      KALMO_TRY(std::vector<Attribute> attrs, parse_outer_attrs(c_));
      KALMO_TRY(Expr inner, unary(ctx));
      attrs.insert(attrs.end(), std::make_move_iterator(inner.attrs.begin()),
                   std::make_move_iterator(inner.attrs.end()));
      inner.attrs = std::move(attrs);
      return inner;
    }
    ctx.allow_let = ctx.allow_let && c_.peek_keyword("let");
    UnaryOp op;
    if (c_.peek_punct('-')) {
      op = UnaryOp::Neg;
    } else if (c_.peek_punct('!')) {
      op = UnaryOp::Not;
    } else if (c_.peek_punct('*')) {
      op = UnaryOp::Deref;
    } else if (c_.peek_punct('&')) {
      return borrow(ctx);
    } else {
      KALMO_TRY(Expr operand, primary(ctx));
      return postfix(std::move(operand));
    }
    TokenTree op_token = c_.next();
    KALMO_TRY(Expr operand, unary(ctx));
    return Expr{
        ExprUnary{op, {std::move(op_token)}, Box<Expr>(std::move(operand))}};
  }

  // `&x`, `&mut x`, `&raw const x`, `&raw mut x`; a joint `&&` is two
  // borrows.
  Result<Expr> borrow(Context ctx) {
    TokenTree amp = c_.next();
    if (amp.spacing() == Spacing::Joint && c_.peek_punct('&')) {
      DepthGuard guard;
      if (guard.exceeded()) return DepthGuard::error(c_);
      KALMO_TRY(Expr inner, borrow(ctx));
      return Expr{ExprUnary{
          UnaryOp::Ref, {std::move(amp)}, Box<Expr>(std::move(inner))}};
    }
    std::vector<TokenTree> tokens{std::move(amp)};
    UnaryOp op = UnaryOp::Ref;
    if (auto mut_token = c_.eat_keyword("mut")) {
      tokens.push_back(std::move(*mut_token));
      op = UnaryOp::RefMut;
    } else if (c_.peek_keyword("raw") &&
               (c_.peek_keyword("const", 1) || c_.peek_keyword("mut", 1))) {
      tokens.push_back(c_.next());
      op = c_.peek_keyword("const") ? UnaryOp::RawConst : UnaryOp::RawMut;
      tokens.push_back(c_.next());
    }
    KALMO_TRY(Expr operand, unary(ctx));
    return Expr{
        ExprUnary{op, std::move(tokens), Box<Expr>(std::move(operand))}};
  }

  // ---- Postfix operators ---------------------------------------------------

  Result<Expr> postfix(Expr e) {
    ChainDepth depth;
    while (true) {
      bool more = c_.peek_punct('?') ||
                  (c_.peek_punct('.') && !c_.peek_op("..")) ||
                  c_.peek_group(Delimiter::Parenthesis) ||
                  c_.peek_group(Delimiter::Bracket);
      if (!more) return e;
      if (!depth.add_link()) return DepthGuard::error(c_);
      if (c_.peek_punct('?')) {
        e = Expr{ExprTry{Box<Expr>(std::move(e)), c_.next()}};
      } else if (c_.peek_punct('.') && !c_.peek_op("..")) {
        KALMO_TRY(e, dot(std::move(e)));
      } else if (c_.peek_group(Delimiter::Parenthesis)) {
        const TokenTree& paren = c_.next();
        KALMO_TRY(std::vector<Expr> args, expr_list(paren));
        e = Expr{ExprCall{Box<Expr>(std::move(e)), paren, std::move(args)}};
      } else if (c_.peek_group(Delimiter::Bracket)) {
        const TokenTree& bracket = c_.next();
        KALMO_TRY(Expr index, whole_group(bracket));
        e = Expr{ExprIndex{Box<Expr>(std::move(e)), bracket,
                           Box<Expr>(std::move(index))}};
      } else {
        return e;
      }
    }
  }

  // After a `.`: `.await`, `.field`, `.0`, `.0.1`, `.method::<T>(args)`.
  Result<Expr> dot(Expr base) {
    TokenTree dot = c_.next();
    if (c_.eof()) return c_.error("expected field name or method");
    const TokenTree& t = *c_.peek();
    if (t.is_keyword("await")) {
      TokenTree await_token = c_.next();
      if (c_.peek_group(Delimiter::Parenthesis)) {
        return c_.error("`await` is not a method call");
      }
      return Expr{ExprAwait{Box<Expr>(std::move(base)), std::move(dot),
                            std::move(await_token)}};
    }
    if (is_tuple_index(t) || is_tuple_index_pair(t)) {
      return Expr{
          ExprField{Box<Expr>(std::move(base)), std::move(dot), c_.next()}};
    }
    if (!is_path_segment_ident(&t)) {
      return c_.error("expected field name or method");
    }
    TokenTree name = c_.next();
    std::optional<Box<AngleBracketedArgs>> turbofish;
    if (c_.peek_op("::")) {
      KALMO_TRY(AngleBracketedArgs args,
                parse_angle_bracketed_args(c_, PathStyle::Expr));
      turbofish = Box<AngleBracketedArgs>(std::move(args));
      if (!c_.peek_group(Delimiter::Parenthesis)) {
        return c_.error("expected `(` after a method's generic arguments");
      }
    }
    if (c_.peek_group(Delimiter::Parenthesis)) {
      const TokenTree& paren = c_.next();
      KALMO_TRY(std::vector<Expr> args, expr_list(paren));
      return Expr{ExprMethodCall{Box<Expr>(std::move(base)), std::move(dot),
                                 std::move(name), std::move(turbofish), paren,
                                 std::move(args)}};
    }
    return Expr{
        ExprField{Box<Expr>(std::move(base)), std::move(dot), std::move(name)}};
  }

  // ---- Groups --------------------------------------------------------------

  // Comma-separated expressions inside a group, a trailing comma allowed.
  // `trailing` tells whether the list ended with a comma.
  static Result<std::vector<Expr>> expr_list(const TokenTree& group,
                                             bool* trailing = nullptr) {
    Cursor inner(group.stream(), group.span());
    ExprParser parser(inner);
    std::vector<Expr> elems;
    bool comma = false;
    while (!inner.eof()) {
      KALMO_TRY(Expr e, parser.expr(Context{}));
      elems.push_back(std::move(e));
      comma = false;
      if (inner.eof()) break;
      if (!inner.eat_punct(',')) return inner.error("expected `,`");
      comma = true;
    }
    if (trailing) *trailing = comma;
    return elems;
  }

  // One expression that fills the whole group.
  static Result<Expr> whole_group(const TokenTree& group) {
    Cursor inner(group.stream(), group.span());
    ExprParser parser(inner);
    KALMO_TRY(Expr e, parser.expr(Context{}));
    if (!inner.eof()) return inner.error("unexpected token");
    return e;
  }

  // A substituted `$e:expr` or `$l:literal`: read through when its
  // contents are one expression.
  Result<Expr> invisible_group() {
    const TokenTree& group = c_.next();
    Cursor inner(group.stream(), group.span());
    Result<Expr> e = ExprParser(inner).expr(Context{});
    if (e.ok() && inner.eof()) {
      return Expr{ExprGroup{group, Box<Expr>(e.take())}};
    }
    return Expr{ExprVerbatim{group}};
  }

  Result<Expr> paren_or_tuple() {
    const TokenTree& paren = c_.next();
    bool trailing = false;
    KALMO_TRY(std::vector<Expr> elems, expr_list(paren, &trailing));
    if (elems.size() == 1 && !trailing) {
      return Expr{ExprParen{paren, Box<Expr>(std::move(elems[0]))}};
    }
    return Expr{ExprTuple{paren, std::move(elems)}};
  }

  Result<Expr> array_or_repeat() {
    const TokenTree& bracket = c_.next();
    Cursor inner(bracket.stream(), bracket.span());
    ExprParser parser(inner);
    std::vector<Expr> elems;
    if (inner.eof()) return Expr{ExprArray{bracket, std::move(elems)}};
    KALMO_TRY(Expr first, parser.expr(Context{}));
    if (inner.eat_punct(';')) {
      KALMO_TRY(Expr len, parser.expr(Context{}));
      if (!inner.eof()) return inner.error("expected `]`");
      return Expr{ExprRepeat{bracket, Box<Expr>(std::move(first)),
                             Box<Expr>(std::move(len))}};
    }
    elems.push_back(std::move(first));
    while (!inner.eof()) {
      if (!inner.eat_punct(',')) return inner.error("expected `,` or `;`");
      if (inner.eof()) break;
      KALMO_TRY(Expr e, parser.expr(Context{}));
      elems.push_back(std::move(e));
    }
    return Expr{ExprArray{bracket, std::move(elems)}};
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

  Result<Expr> primary(Context ctx) {
    DepthGuard guard;
    if (guard.exceeded()) return DepthGuard::error(c_);
    if (c_.eof()) return c_.error("expected expression");
    const TokenTree& t = *c_.peek();

    switch (t.kind()) {
      case TokenKind::Literal:
        return Expr{ExprLit{c_.next()}};
      case TokenKind::Group:
        switch (t.delimiter()) {
          case Delimiter::Parenthesis:
            return paren_or_tuple();
          case Delimiter::Bracket:
            return array_or_repeat();
          case Delimiter::Brace:
            return Expr{ExprBlock{{}, {}, c_.next()}};
          case Delimiter::None:
            return invisible_group();
        }
        break;
      case TokenKind::Punct:
        if (t.is_punct('|')) return closure({}, {}, ctx);
        if (c_.peek_lifetime()) return labelled(ctx);
        break;
      case TokenKind::Ident:
        if (t.is_raw()) break;
        if (t.is_keyword("true") || t.is_keyword("false")) {
          return Expr{ExprLit{c_.next()}};
        }
        if (t.is_keyword("_")) return Expr{ExprUnderscore{c_.next()}};
        if (t.is_keyword("if")) return if_expr();
        if (t.is_keyword("match")) return match_expr();
        if (t.is_keyword("loop") || t.is_keyword("while") ||
            (t.is_keyword("for") && !c_.peek_punct('<', 1))) {
          return loop_expr({});
        }
        if (t.is_keyword("let")) {
          if (!ctx.allow_let) {
            return c_.error("expected expression, found `let` statement");
          }
          return let_expr(ctx);
        }
        if ((t.is_keyword("unsafe") || t.is_keyword("const") ||
             t.is_keyword("try")) &&
            c_.peek_group(Delimiter::Brace, 1)) {
          TokenTree keyword = c_.next();
          return Expr{ExprBlock{{}, {std::move(keyword)}, c_.next()}};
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
        if (t.is_keyword("continue")) {
          TokenTree continue_token = c_.next();
          std::optional<Label> label;
          if (c_.peek_lifetime()) label = lifetime_label(false);
          return Expr{ExprContinue{std::move(continue_token), label}};
        }
        break;
    }
    if (peek_expr_path_start(c_)) return path_start(ctx);
    return c_.error("expected expression");
  }

  Label lifetime_label(bool with_colon) {
    TokenTree apostrophe = c_.next();
    TokenTree name = c_.next();
    std::optional<TokenTree> colon;
    if (with_colon) colon = c_.next();
    return Label{std::move(apostrophe), std::move(name), std::move(colon)};
  }

  // `'a: { … }`, `'a: loop { … }`, `'a: while …`, `'a: for …`.
  Result<Expr> labelled(Context ctx) {
    (void)ctx;
    if (!peek_single_colon(c_, 2)) {
      c_.advance(2);
      return c_.error("expected `:` after a label");
    }
    Label label = lifetime_label(true);
    if (c_.peek_group(Delimiter::Brace)) {
      return Expr{ExprBlock{std::move(label), {}, c_.next()}};
    }
    if (c_.peek_keyword("loop") || c_.peek_keyword("while") ||
        c_.peek_keyword("for")) {
      return loop_expr(std::move(label));
    }
    return c_.error("expected `while`, `for`, `loop` or `{` after a label");
  }

  Result<TokenTree> body_block() {
    if (!c_.peek_group(Delimiter::Brace)) return c_.error("expected `{`");
    return c_.next();
  }

  Result<Expr> if_expr() {
    TokenTree if_token = c_.next();
    KALMO_TRY(Expr cond, condition(/*no_struct=*/true));
    KALMO_TRY(TokenTree then_block, body_block());
    ExprIf e{std::move(if_token),
             Box<Expr>(std::move(cond)),
             std::move(then_block),
             {},
             {}};
    if (auto else_token = c_.eat_keyword("else")) {
      e.else_token = std::move(*else_token);
      if (c_.peek_keyword("if")) {
        DepthGuard guard;
        if (guard.exceeded()) return DepthGuard::error(c_);
        KALMO_TRY(Expr else_if, if_expr());
        e.else_branch = Box<Expr>(std::move(else_if));
      } else {
        KALMO_TRY(TokenTree block, body_block());
        e.else_branch = Box<Expr>(Expr{ExprBlock{{}, {}, std::move(block)}});
      }
    }
    return Expr{std::move(e)};
  }

  Result<Expr> let_expr(Context ctx) {
    TokenTree let_token = c_.next();
    KALMO_TRY(Pat pat, parse_pat(c_));
    if (!peek_single_eq(c_)) {
      return c_.error("expected `=`");
    }
    TokenTree eq = c_.next();
    // The scrutinee binds tighter than `&&`, so that `let a = b && c`
    // chains `c` as the next condition.
    KALMO_TRY(Expr scrutinee,
              assoc(kAnd + 1, Context{ctx.no_struct, /*allow_let=*/false}));
    return Expr{ExprLet{std::move(let_token), Box<Pat>(std::move(pat)),
                        std::move(eq), Box<Expr>(std::move(scrutinee))}};
  }

  Result<Expr> loop_expr(std::optional<Label> label) {
    if (auto loop_token = c_.eat_keyword("loop")) {
      KALMO_TRY(TokenTree body, body_block());
      return Expr{
          ExprLoop{std::move(label), std::move(*loop_token), std::move(body)}};
    }
    if (auto while_token = c_.eat_keyword("while")) {
      KALMO_TRY(Expr cond, condition(/*no_struct=*/true));
      KALMO_TRY(TokenTree body, body_block());
      return Expr{ExprWhile{std::move(label), std::move(*while_token),
                            Box<Expr>(std::move(cond)), std::move(body)}};
    }
    TokenTree for_token = c_.next();
    KALMO_TRY(Pat pat, parse_pat(c_));
    std::optional<TokenTree> in_token = c_.eat_keyword("in");
    if (!in_token) return c_.error("expected `in`");
    KALMO_TRY(Expr iter, expr(Context{/*no_struct=*/true, false}));
    KALMO_TRY(TokenTree body, body_block());
    return Expr{ExprFor{std::move(label), std::move(for_token),
                        Box<Pat>(std::move(pat)), std::move(*in_token),
                        Box<Expr>(std::move(iter)), std::move(body)}};
  }

  Result<Expr> match_expr() {
    TokenTree match_token = c_.next();
    KALMO_TRY(Expr scrutinee, expr(Context{/*no_struct=*/true, false}));
    KALMO_TRY(TokenTree brace, body_block());
    ExprMatch e{
        std::move(match_token), Box<Expr>(std::move(scrutinee)), brace, {}, {}};
    Cursor inner(brace.stream(), brace.span());
    KALMO_TRY(e.inner_attrs, parse_inner_attrs(inner));
    ExprParser parser(inner);
    while (!inner.eof()) {
      KALMO_TRY(MatchArm arm, parser.match_arm());
      e.arms.push_back(std::move(arm));
    }
    return Expr{std::move(e)};
  }

  Result<MatchArm> match_arm() {
    KALMO_TRY(std::vector<Attribute> attrs, parse_outer_attrs(c_));
    KALMO_TRY(Pat pat, parse_pat(c_));
    std::optional<TokenTree> if_token = c_.eat_keyword("if");
    std::optional<Box<Expr>> guard;
    if (if_token) {
      KALMO_TRY(Expr cond, condition(/*no_struct=*/false));
      guard = Box<Expr>(std::move(cond));
    }
    if (!c_.peek_op("=>")) return c_.error("expected `=>`");
    OpToken fat_arrow{*c_.eat_op("=>")};
    bool block_like = false;
    KALMO_TRY(Expr body, arm_body(block_like));
    std::optional<TokenTree> comma = c_.eat_punct(',');
    if (!comma && !block_like && !c_.eof()) {
      return c_.error("expected `,` after a match arm");
    }
    return MatchArm{std::move(attrs),     Box<Pat>(std::move(pat)),
                    std::move(if_token),  std::move(guard),
                    std::move(fat_arrow), Box<Expr>(std::move(body)),
                    std::move(comma)};
  }

  // `async {…}`, `async move {…}`, or a closure with `async`, `move` or a
  // `for<'a>` binder.
  Result<Expr> async_or_closure(Context ctx) {
    std::optional<TokenTree> async_token;
    std::optional<TokenTree> move_token;
    if (c_.peek_keyword("for")) {
      return c_.error("closure binders `for<…>` are not supported");
    }
    if (c_.peek_keyword("async")) {
      if (c_.peek_group(Delimiter::Brace, 1) ||
          (c_.peek_keyword("move", 1) && c_.peek_group(Delimiter::Brace, 2))) {
        std::vector<TokenTree> keywords{c_.next()};
        if (c_.peek_keyword("move")) keywords.push_back(c_.next());
        return Expr{ExprBlock{{}, std::move(keywords), c_.next()}};
      }
      async_token = c_.next();
    }
    if (c_.peek_keyword("move")) move_token = c_.next();
    if (!c_.peek_punct('|')) return c_.error("expected `|`");
    return closure(std::move(async_token), std::move(move_token), ctx);
  }

  Result<Expr> closure(std::optional<TokenTree> async_token,
                       std::optional<TokenTree> move_token, Context ctx) {
    TokenTree open_bar = c_.next();
    std::vector<ClosureParam> params;
    std::optional<TokenTree> close_bar;
    if (open_bar.spacing() == Spacing::Joint && c_.peek_punct('|')) {
      close_bar = c_.next();  // `||`: no parameters
    }
    while (!close_bar) {
      if (c_.peek_punct('|')) {
        close_bar = c_.next();
        break;
      }
      KALMO_TRY(ClosureParam param, closure_param());
      bool more = param.comma.has_value();
      params.push_back(std::move(param));
      if (!more) {
        if (!c_.peek_punct('|')) return c_.error("expected `,` or `|`");
        close_bar = c_.next();
      }
    }
    std::optional<Box<ReturnType>> output;
    std::optional<Expr> body;
    if (c_.peek_op("->")) {
      // With a return type, the body is a block.
      KALMO_TRY(std::optional<ReturnType> ret,
                parse_return_type(c_, /*allow_bounds=*/false));
      output = Box<ReturnType>(std::move(*ret));
      if (!c_.peek_group(Delimiter::Brace)) {
        return c_.error("expected `{` after a closure's return type");
      }
      body = Expr{ExprBlock{{}, {}, c_.next()}};
    } else {
      ctx.allow_let = false;
      KALMO_TRY(body, assoc(kAssign, ctx));
    }
    return Expr{ExprClosure{std::move(async_token), std::move(move_token),
                            std::move(open_bar), std::move(params),
                            std::move(*close_bar), std::move(output),
                            Box<Expr>(std::move(*body))}};
  }

  Result<ClosureParam> closure_param() {
    KALMO_TRY(std::vector<Attribute> attrs, parse_outer_attrs(c_));
    KALMO_TRY(Pat pat, parse_pat_no_top_alt(c_));
    if (peek_single_colon(c_)) {
      TokenTree colon = c_.next();
      KALMO_TRY(Type ty, parse_type(c_));
      pat = Pat{PatType{Box<Pat>(std::move(pat)), std::move(colon),
                        Box<Type>(std::move(ty))}};
    }
    std::optional<TokenTree> comma = c_.eat_punct(',');
    return ClosureParam{std::move(attrs), Box<Pat>(std::move(pat)),
                        std::move(comma)};
  }

  // `return value?`, `yield value?`, `become call`.
  Result<Expr> jump(Context ctx) {
    TokenTree keyword = c_.next();
    std::optional<Box<Expr>> value;
    if (can_begin_expr(c_, ctx) || keyword.is_keyword("become")) {
      ctx.allow_let = false;
      KALMO_TRY(Expr v, assoc(kAssign, ctx));
      value = Box<Expr>(std::move(v));
    }
    if (keyword.is_keyword("yield")) {
      return Expr{ExprYield{std::move(keyword), std::move(value)}};
    }
    return Expr{ExprReturn{std::move(keyword), std::move(value)}};
  }

  Result<Expr> break_expr(Context ctx) {
    TokenTree break_token = c_.next();
    std::optional<Label> label;
    if (c_.peek_lifetime()) label = lifetime_label(false);
    std::optional<Box<Expr>> value;
    if (can_begin_expr(c_, ctx)) {
      ctx.allow_let = false;
      KALMO_TRY(Expr v, assoc(kAssign, ctx));
      value = Box<Expr>(std::move(v));
    }
    return Expr{
        ExprBreak{std::move(break_token), std::move(label), std::move(value)}};
  }

  // A path expression, a macro invocation or a struct literal.
  Result<Expr> path_start(Context ctx) {
    KALMO_TRY(QualifiedPath path, parse_qualified_path(c_, PathStyle::Expr));
    if (c_.peek_punct('!') && !c_.peek_op("!=") && !path.qself) {
      Cursor after_bang = c_;
      after_bang.advance();
      if (after_bang.peek_group(Delimiter::Parenthesis) ||
          after_bang.peek_group(Delimiter::Bracket) ||
          after_bang.peek_group(Delimiter::Brace)) {
        TokenTree bang = c_.next();
        return Expr{ExprMacro{Box<Path>(std::move(path.path)), std::move(bang),
                              c_.next()}};
      }
    }
    if (c_.peek_group(Delimiter::Brace) && !ctx.no_struct) {
      return struct_literal(std::move(path));
    }
    return Expr{ExprPath{Box<QualifiedPath>(std::move(path))}};
  }

  Result<Expr> struct_literal(QualifiedPath path) {
    const TokenTree& brace = c_.next();
    ExprStruct e{Box<QualifiedPath>(std::move(path)), brace, {}, {}, {}};
    Cursor inner(brace.stream(), brace.span());
    ExprParser parser(inner);
    while (!inner.eof()) {
      if (peek_range_op(inner) && !inner.peek_op("..=")) {
        e.rest_dots = OpToken{*inner.eat_op("..")};
        if (!inner.eof()) {
          KALMO_TRY(Expr base, parser.expr(Context{}));
          e.rest = Box<Expr>(std::move(base));
        }
        if (!inner.eof()) return inner.error("expected `}` after the base");
        break;
      }
      KALMO_TRY(std::vector<Attribute> attrs, parse_outer_attrs(inner));
      const TokenTree* t = inner.peek();
      bool named = t && (is_plain_ident(t) || is_tuple_index(*t));
      if (!named) return inner.error("expected identifier");
      FieldValue field{std::move(attrs), inner.next(), {}, {}};
      if (peek_single_colon(inner)) {
        field.colon = inner.next();
        KALMO_TRY(Expr value, parser.expr(Context{}));
        field.value = Box<Expr>(std::move(value));
      } else if (!is_plain_ident(&field.member)) {
        return inner.error("expected `:`");
      }
      e.fields.push_back(std::move(field));
      if (inner.eof()) break;
      if (!inner.eat_punct(',')) return inner.error("expected `,` or `}`");
    }
    return Expr{std::move(e)};
  }

  Cursor& c_;
};

}  // namespace expr_parsing

Result<Expr> parse_expr(Cursor& c) {
  using namespace expr_parsing;
  return ExprParser(c).expr(Context{});
}

Result<Expr> parse_expr_no_struct(Cursor& c) {
  using namespace expr_parsing;
  return ExprParser(c).expr(Context{/*no_struct=*/true, false});
}

}  // namespace kalmo::syntax
