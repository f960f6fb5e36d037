// Expression inspection and printing. Every node prints the tokens it was
// read from, in source order; groups print as read.

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/ty.h"

namespace kalmo::syntax {

// True exactly when literal_token finds a token, so the two can't disagree.
bool Expr::is_literal() const { return literal_token() != nullptr; }

// Follows invisible groups inward until it meets a literal or something else. Each level runs the
// attribute test again, so an attribute on the group or on the expression inside it gives nullptr.
// The pointer refers into this expression's own tree and must not outlive it.
const TokenTree* Expr::literal_token() const {
  if (!attrs.empty()) return nullptr;
  if (const ExprGroup* group = get_if<ExprGroup>()) {
    return group->inner->literal_token();
  }
  const ExprLit* lit = get_if<ExprLit>();
  return lit ? &lit->token : nullptr;
}

void Label::to_tokens(TokenBuilder& out) const {
  out.append(apostrophe);
  out.append(name);
  if (colon) out.append(*colon);
}

void ClosureParam::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  out.append(*pat);
  if (comma) out.append(*comma);
}

// Named rather than anonymous, so that unity builds never mix these
// helpers up with another file's.
namespace expr_printing {

// Prints nothing for an absent part. For a boxed part the overload below is the more specialized
// match, and it dereferences twice so that the builder gets the node rather than the Box.
template <typename T>
void append_opt(TokenBuilder& out, const std::optional<T>& node) {
  if (node) out.append(*node);
}

template <typename T>
void append_opt(TokenBuilder& out, const std::optional<Box<T>>& node) {
  if (node) out.append(**node);
}

// Needs one overload for each alternative of Expr::Node. The builder is held by reference, so the
// const call operators can still append to it.
struct ExprPrinter {
  TokenBuilder& out;

  void operator()(const ExprLit& e) const { out.append(e.token); }
  void operator()(const ExprPath& e) const { out.append(*e.path); }
  void operator()(const ExprMacro& e) const {
    out.append(*e.path);
    out.append(e.bang);
    out.append(e.group);
  }
  void operator()(const ExprUnary& e) const {
    // The operator is printed from its tokens and `op` is not consulted, so changing `op` alone
    // leaves the output as it was. `&mut x` gives `&`, `mut`, then the operand.
    for (const TokenTree& t : e.op_tokens) out.append(t);
    out.append(*e.operand);
  }
  void operator()(const ExprBinary& e) const {
    out.append(*e.lhs);
    out.append(e.op_tokens);
    out.append(*e.rhs);
  }
  void operator()(const ExprRange& e) const {
    // Both ends may be absent: `..` prints its operator alone, and `a..` prints the start and the
    // operator.
    append_opt(out, e.start);
    out.append(e.op_tokens);
    append_opt(out, e.end);
  }
  void operator()(const ExprCast& e) const {
    out.append(*e.expr);
    out.append(e.as_token);
    out.append(*e.ty);
  }
  void operator()(const ExprField& e) const {
    out.append(*e.base);
    out.append(e.dot);
    out.append(e.member);
  }
  void operator()(const ExprMethodCall& e) const {
    out.append(*e.receiver);
    out.append(e.dot);
    out.append(e.method);
    append_opt(out, e.turbofish);
    // The group already contains the arguments, so appending `args` as well would print them
    // twice.
    out.append(e.paren);
  }
  void operator()(const ExprCall& e) const {
    out.append(*e.func);
    out.append(e.paren);
  }
  void operator()(const ExprIndex& e) const {
    out.append(*e.base);
    // `index` was parsed from inside this group and is printed as part of it.
    out.append(e.bracket);
  }
  void operator()(const ExprTry& e) const {
    out.append(*e.expr);
    out.append(e.question);
  }
  void operator()(const ExprAwait& e) const {
    out.append(*e.base);
    out.append(e.dot);
    out.append(e.await_token);
  }
  void operator()(const ExprClosure& e) const {
    append_opt(out, e.async_token);
    append_opt(out, e.move_token);
    out.append(e.open_bar);
    for (const ClosureParam& param : e.params) out.append(param);
    out.append(e.close_bar);
    append_opt(out, e.output);
    out.append(*e.body);
  }
  void operator()(const ExprBlock& e) const {
    append_opt(out, e.label);
    for (const TokenTree& t : e.keywords) out.append(t);
    out.append(e.block);
  }
  void operator()(const ExprLet& e) const {
    out.append(e.let_token);
    out.append(*e.pat);
    out.append(e.eq);
    out.append(*e.scrutinee);
  }
  void operator()(const ExprIf& e) const {
    out.append(e.if_token);
    out.append(*e.cond);
    out.append(e.then_block);
    // The keyword and the branch are separate optionals printed independently, so they must be set
    // or empty together. In an `else if` chain the branch is another ExprIf.
    append_opt(out, e.else_token);
    append_opt(out, e.else_branch);
  }
  void operator()(const ExprWhile& e) const {
    append_opt(out, e.label);
    out.append(e.while_token);
    out.append(*e.cond);
    out.append(e.body);
  }
  void operator()(const ExprLoop& e) const {
    append_opt(out, e.label);
    out.append(e.loop_token);
    out.append(e.body);
  }
  void operator()(const ExprFor& e) const {
    append_opt(out, e.label);
    out.append(e.for_token);
    out.append(*e.pat);
    out.append(e.in_token);
    out.append(*e.iter);
    out.append(e.body);
  }
  void operator()(const ExprMatch& e) const {
    out.append(e.match_token);
    out.append(*e.scrutinee);
    // The arms and inner attributes are inside this group. Editing `arms` therefore doesn't alter
    // the printed match; the group has to be replaced too.
    out.append(e.brace);
  }
  void operator()(const ExprBreak& e) const {
    out.append(e.break_token);
    append_opt(out, e.label);
    append_opt(out, e.value);
  }
  void operator()(const ExprContinue& e) const {
    out.append(e.continue_token);
    append_opt(out, e.label);
  }
  void operator()(const ExprReturn& e) const {
    out.append(e.return_token);
    append_opt(out, e.value);
  }
  void operator()(const ExprYield& e) const {
    out.append(e.yield_token);
    append_opt(out, e.value);
  }
  void operator()(const ExprStruct& e) const {
    out.append(*e.path);
    // Fields, `..` and the base expression all come out with the brace group.
    out.append(e.brace);
  }
  // `elems` holds no commas, so the group is what keeps `(a,)` distinct from `(a)`.
  void operator()(const ExprTuple& e) const { out.append(e.paren); }
  void operator()(const ExprParen& e) const { out.append(e.paren); }
  void operator()(const ExprArray& e) const { out.append(e.bracket); }
  void operator()(const ExprRepeat& e) const { out.append(e.bracket); }
  void operator()(const ExprUnderscore& e) const { out.append(e.underscore); }
  // Printing `inner` instead would lose the grouping: with `1 + 2` substituted for `$e`, `$e * 2`
  // means 6, but the bare tokens `1 + 2 * 2` mean 5.
  void operator()(const ExprGroup& e) const { out.append(e.group); }
  void operator()(const ExprVerbatim& e) const {
    out.append(e.group);
    // Empty unless the value was kept as several trees, in which case these follow the first.
    out.append(e.rest);
  }
};

}  // namespace expr_printing

void Expr::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  // A node without a value prints nothing beyond its attributes.
  if (node.has_value()) node.visit(expr_printing::ExprPrinter{out});
}

}  // namespace kalmo::syntax
