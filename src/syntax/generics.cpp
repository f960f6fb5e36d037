#include "syntax/generics.h"

#include "syntax/expr.h"
#include "syntax/ident.h"
#include "syntax/ty.h"

namespace kalmo::syntax {

TraitBound::TraitBound() = default;
TraitBound::TraitBound(TraitBound&&) noexcept = default;
TraitBound::TraitBound(const TraitBound&) = default;
TraitBound& TraitBound::operator=(TraitBound&&) noexcept = default;
TraitBound::~TraitBound() = default;

TypeParamBound::TypeParamBound() = default;
TypeParamBound::TypeParamBound(TypeParamBound&&) noexcept = default;
TypeParamBound::TypeParamBound(const TypeParamBound&) = default;
TypeParamBound& TypeParamBound::operator=(TypeParamBound&&) noexcept = default;
TypeParamBound::~TypeParamBound() = default;

GenericParam::GenericParam() = default;
GenericParam::GenericParam(GenericParam&&) noexcept = default;
GenericParam::GenericParam(const GenericParam&) = default;
GenericParam& GenericParam::operator=(GenericParam&&) noexcept = default;
GenericParam::~GenericParam() = default;

Generics::Generics() = default;
Generics::Generics(Generics&&) noexcept = default;
Generics::Generics(const Generics&) = default;
Generics& Generics::operator=(Generics&&) noexcept = default;
Generics::~Generics() = default;

WherePredicate::WherePredicate() = default;
WherePredicate::WherePredicate(WherePredicate&&) noexcept = default;
WherePredicate::WherePredicate(const WherePredicate&) = default;
WherePredicate& WherePredicate::operator=(WherePredicate&&) noexcept = default;
WherePredicate::~WherePredicate() = default;

// ---------------------------------------------------------------------------
// Parsing

namespace {

// `const`, `[const]` or `~const` before a trait bound.
bool peek_bound_constness(const Cursor& c) {
  if (c.peek_keyword("const")) return true;
  if (c.peek_punct('~')) return c.peek_keyword("const", 1);
  const TokenTree* t = c.peek();
  return t && t->is_group(Delimiter::Bracket) && t->stream().size() == 1 &&
         t->stream()[0].is_keyword("const");
}

Result<TraitBound> parse_trait_bound(Cursor& c) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  TraitBound bound;
  if (c.peek_group(Delimiter::Parenthesis) || c.peek_group(Delimiter::None)) {
    // `(?Sized)`, `(for<'a> Tr<'a>)`, `$b`: the group holds exactly one
    // bound.
    TokenTree paren = c.next();
    Cursor inner(paren.stream(), paren.span());
    KALMO_TRY(TraitBound contents, parse_trait_bound(inner));
    if (!inner.eof()) return inner.error("unexpected token");
    contents.paren = std::move(paren);
    return contents;
  }
  // [for<…>] [const | [const] | ~const] [async] [? | !] path
  if (c.peek_keyword("for")) {
    KALMO_TRY(bound.lifetimes, parse_bound_lifetimes(c));
  }
  if (peek_bound_constness(c)) {
    if (c.peek_punct('~')) bound.constness.push_back(c.next());
    bound.constness.push_back(c.next());
  }
  bound.asyncness = c.eat_keyword("async");
  if (c.peek_punct('?') || c.peek_punct('!')) {
    const bool negative = c.peek_punct('!');
    std::string refused;
    if (!bound.constness.empty()) {
      refused = "`const` trait";
    } else if (bound.asyncness) {
      refused = "`async` trait";
    } else if (negative && bound.lifetimes) {
      refused = "`for<...>` binder";
    }
    if (!refused.empty()) {
      return c.error(refused + " not allowed with `" + (negative ? "!" : "?") +
                     "` trait polarity modifier");
    }
    (negative ? bound.bang : bound.question) = c.next();
  }
  if (!peek_path_start(c)) {
    Lookahead look(c);
    look.expect("trait");
    return look.error();
  }
  KALMO_TRY(bound.path, parse_type_path(c));
  return bound;
}

Result<PreciseCapture> parse_precise_capture(Cursor& c) {
  PreciseCapture capture{c.next(),
                         TokenTree::punct('<', Spacing::Alone, Span()),
                         {},
                         TokenTree::punct('>', Spacing::Alone, Span())};
  auto lt = c.eat_punct('<');
  if (!lt) return c.error("expected `<`");
  capture.lt = std::move(*lt);
  while (!c.peek_punct('>')) {
    CapturedParam param;
    if (peek_any_lifetime(c)) {
      KALMO_TRY(param.lifetime, parse_lifetime(c));
    } else if (is_plain_ident(c.peek()) || c.peek_keyword("Self")) {
      param.ident = c.next();
    } else {
      Lookahead look(c);
      look.peek_lifetime();
      look.peek_ident();
      look.peek_punct('>');
      return look.error();
    }
    capture.params.push(std::move(param));
    if (c.peek_punct('>')) break;
    auto comma = c.eat_punct(',');
    if (!comma) {
      Lookahead look(c);
      look.peek_punct(',');
      look.peek_punct('>');
      return look.error();
    }
    capture.params.push_separator(std::move(*comma));
  }
  capture.gt = c.next();
  return capture;
}

Result<GenericParam> parse_generic_param(Cursor& c) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  GenericParam param;
  KALMO_TRY(param.attrs, parse_outer_attrs(c));
  if (peek_any_lifetime(c)) {
    param.kind = GenericParam::Kind::Lifetime;
    KALMO_TRY(Lifetime lifetime, parse_lifetime(c));
    LifetimeParam lp{std::move(lifetime), std::nullopt, {}};
    if (auto colon = c.eat_punct(':')) {
      lp.colon = std::move(*colon);
      KALMO_TRY(lp.bounds, parse_lifetime_bounds(c));
    }
    param.lifetime = std::move(lp);
    return param;
  }
  if (auto const_token = c.eat_keyword("const")) {
    param.kind = GenericParam::Kind::Const;
    KALMO_TRY(TokenTree ident, expect_ident(c));
    if (!peek_single_colon(c)) return c.error("expected `:`");
    TokenTree colon = c.next();
    KALMO_TRY(Type ty, parse_type(c));
    ConstParam cp{std::move(*const_token),  std::move(ident), std::move(colon),
                  Box<Type>(std::move(ty)), std::nullopt,     std::nullopt};
    if (peek_single_eq(c)) {
      cp.eq = c.next();
      if (peek_const_arg(c)) {
        KALMO_TRY(cp.default_value, parse_const_arg(c));
      } else if (is_plain_ident(c.peek())) {
        // `= N`: a constant named by a single identifier.
        std::vector<TokenTree> trees{c.next()};
        TokenStream stream(std::move(trees));
        Cursor one(stream, c.span());
        KALMO_TRY(Expr expr, parse_expr(one));
        cp.default_value = Box<Expr>(std::move(expr));
      } else {
        Lookahead look(c);
        look.expect("const default (a literal, a block or an identifier)");
        return look.error();
      }
    }
    param.constant = std::move(cp);
    return param;
  }
  if (!is_plain_ident(c.peek())) {
    Lookahead look(c);
    look.peek_lifetime();
    look.peek_ident();
    look.peek_keyword("const");
    if (c.peek_ident()) {
      return c.error("expected identifier, found keyword " +
                     describe(*c.peek()));
    }
    return look.error();
  }
  param.kind = GenericParam::Kind::Type;
  TypeParam tp{c.next(), std::nullopt, {}, std::nullopt, std::nullopt};
  if (peek_single_colon(c)) {
    tp.colon = c.next();
    KALMO_TRY(tp.bounds, parse_bounds(c, /*allow_empty=*/true));
  }
  if (peek_single_eq(c)) {
    tp.eq = c.next();
    KALMO_TRY(Type ty, parse_type(c));
    tp.default_type = Box<Type>(std::move(ty));
  }
  param.type = std::move(tp);
  return param;
}

// `<…>` of generic parameters, the cursor on `<`.
Status parse_param_list(Cursor& c, TokenTree& lt,
                        Punctuated<GenericParam>& params, TokenTree& gt) {
  lt = c.next();
  while (!c.peek_punct('>')) {
    KALMO_TRY(GenericParam param, parse_generic_param(c));
    params.push(std::move(param));
    if (c.peek_punct('>')) break;
    auto comma = c.eat_punct(',');
    if (!comma) {
      Lookahead look(c);
      look.peek_punct(',');
      look.peek_punct('>');
      return look.error();
    }
    params.push_separator(std::move(*comma));
  }
  gt = c.next();
  return {};
}

Result<WherePredicate> parse_where_predicate(Cursor& c) {
  WherePredicate pred;
  KALMO_TRY(pred.attrs, parse_outer_attrs(c));
  if (peek_any_lifetime(c)) {
    pred.kind = WherePredicate::Kind::Lifetime;
    KALMO_TRY(Lifetime lifetime, parse_lifetime(c));
    if (!peek_single_colon(c)) return c.error("expected `:`");
    TokenTree colon = c.next();
    KALMO_TRY(Punctuated<Lifetime> bounds, parse_lifetime_bounds(c));
    pred.lifetime = LifetimePredicate{std::move(lifetime), std::move(colon),
                                      std::move(bounds)};
    return pred;
  }
  pred.kind = WherePredicate::Kind::Type;
  std::optional<BoundLifetimes> lifetimes;
  // `for<'a> F: …` binds the whole predicate, unless what follows the
  // binder is a function pointer type (`for<'a> fn(&'a u8): Copy`).
  if (c.peek_keyword("for")) {
    Cursor fork = c;
    KALMO_TRY(BoundLifetimes binder, parse_bound_lifetimes(fork));
    if (!fork.peek_keyword("fn") && !fork.peek_keyword("unsafe") &&
        !fork.peek_keyword("extern")) {
      lifetimes = std::move(binder);
      c = fork;
    }
  }
  KALMO_TRY(Type ty, parse_type(c));
  if (c.peek_punct('=')) {
    pred.kind = WherePredicate::Kind::Eq;
    OpToken eq{c.peek_op("==") ? *c.eat_op("==")
                               : std::vector<TokenTree>{c.next()}};
    KALMO_TRY(Type rhs, parse_type(c));
    pred.eq = EqPredicate{std::move(lifetimes), Box<Type>(std::move(ty)),
                          std::move(eq), Box<Type>(std::move(rhs))};
    return pred;
  }
  if (!peek_single_colon(c)) {
    Lookahead look(c);
    look.peek_punct(':');
    return look.error();
  }
  TokenTree colon = c.next();
  KALMO_TRY(Bounds bounds, parse_bounds(c, /*allow_empty=*/true));
  pred.type = TypePredicate{std::move(lifetimes), Box<Type>(std::move(ty)),
                            std::move(colon), std::move(bounds)};
  return pred;
}

// Where a where-clause predicate can start.
bool peek_predicate_start(const Cursor& c) {
  if (c.eof()) return false;
  if (c.peek_group(Delimiter::Brace)) return false;
  if (c.peek_punct(';') || c.peek_punct('=')) return false;
  return true;
}

}  // namespace

bool peek_bound_start(const Cursor& c) {
  return peek_any_lifetime(c) || c.peek_punct('?') || c.peek_punct('!') ||
         peek_bound_constness(c) || c.peek_keyword("async") ||
         c.peek_keyword("for") || c.peek_group(Delimiter::Parenthesis) ||
         c.peek_group(Delimiter::None) || c.peek_keyword("use") ||
         peek_path_start(c);
}

Result<BoundLifetimes> parse_bound_lifetimes(Cursor& c,
                                             std::string_view keyword) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  auto for_token = c.eat_keyword(keyword);
  if (!for_token) return c.error("expected `" + std::string(keyword) + "`");
  if (!c.peek_punct('<')) return c.error("expected `<`");
  BoundLifetimes binder{std::move(*for_token),
                        TokenTree::punct('<', Spacing::Alone, Span()),
                        {},
                        TokenTree::punct('>', Spacing::Alone, Span())};
  KALMO_CHECK(parse_param_list(c, binder.lt, binder.params, binder.gt));
  return binder;
}

Result<TypeParamBound> parse_type_param_bound(Cursor& c) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  TypeParamBound bound;
  if (peek_any_lifetime(c)) {
    bound.kind = TypeParamBound::Kind::Lifetime;
    KALMO_TRY(bound.lifetime, parse_lifetime(c));
    return bound;
  }
  if (c.peek_keyword("use")) {
    bound.kind = TypeParamBound::Kind::PreciseCapture;
    KALMO_TRY(bound.capture, parse_precise_capture(c));
    return bound;
  }
  bound.kind = TypeParamBound::Kind::Trait;
  KALMO_TRY(bound.trait, parse_trait_bound(c));
  return bound;
}

Result<Bounds> parse_bounds(Cursor& c, bool allow_empty) {
  Bounds bounds;
  if (!peek_bound_start(c)) {
    if (allow_empty) return bounds;
    Lookahead look(c);
    look.expect("bound");
    return look.error();
  }
  while (true) {
    KALMO_TRY(TypeParamBound bound, parse_type_param_bound(c));
    bounds.push(std::move(bound));
    if (!c.peek_punct('+')) break;
    bounds.push_separator(c.next());
    if (!peek_bound_start(c)) break;  // a trailing `+`
  }
  return bounds;
}

Result<Punctuated<Lifetime>> parse_lifetime_bounds(Cursor& c) {
  Punctuated<Lifetime> bounds;
  while (peek_any_lifetime(c)) {
    KALMO_TRY(Lifetime lifetime, parse_lifetime(c));
    bounds.push(std::move(lifetime));
    if (!c.peek_punct('+')) break;
    bounds.push_separator(c.next());
  }
  return bounds;
}

Result<Generics> parse_generics(Cursor& c) {
  Generics generics;
  if (!c.peek_punct('<')) return generics;
  generics.lt = TokenTree::punct('<', Spacing::Alone, Span());
  generics.gt = TokenTree::punct('>', Spacing::Alone, Span());
  KALMO_CHECK(parse_param_list(c, *generics.lt, generics.params, *generics.gt));
  return generics;
}

Result<std::optional<WhereClause>> parse_where_clause(Cursor& c) {
  auto where_token = c.eat_keyword("where");
  if (!where_token) return std::optional<WhereClause>();
  WhereClause clause{std::move(*where_token), {}};
  while (peek_predicate_start(c)) {
    KALMO_TRY(WherePredicate pred, parse_where_predicate(c));
    clause.predicates.push(std::move(pred));
    auto comma = c.eat_punct(',');
    if (!comma) break;
    clause.predicates.push_separator(std::move(*comma));
  }
  return std::optional<WhereClause>(std::move(clause));
}

// ---------------------------------------------------------------------------
// Printing

void BoundLifetimes::to_tokens(TokenBuilder& out) const {
  out.append(for_token);
  out.append(lt);
  out.append(params);
  out.append(gt);
}

void TraitBound::to_tokens(TokenBuilder& out) const {
  if (paren) {
    out.append(*paren);
    return;
  }
  if (lifetimes) out.append(*lifetimes);
  for (const TokenTree& t : constness) out.append(t);
  if (asyncness) out.append(*asyncness);
  if (question) out.append(*question);
  if (bang) out.append(*bang);
  out.append(path);
}

void CapturedParam::to_tokens(TokenBuilder& out) const {
  if (lifetime) out.append(*lifetime);
  if (ident) out.append(*ident);
}

void PreciseCapture::to_tokens(TokenBuilder& out) const {
  out.append(use_token);
  out.append(lt);
  out.append(params);
  out.append(gt);
}

void TypeParamBound::to_tokens(TokenBuilder& out) const {
  switch (kind) {
    case Kind::Trait:
      out.append(*trait);
      break;
    case Kind::Lifetime:
      out.append(*lifetime);
      break;
    case Kind::PreciseCapture:
      out.append(*capture);
      break;
  }
}

void LifetimeParam::to_tokens(TokenBuilder& out) const {
  out.append(lifetime);
  if (colon) out.append(*colon);
  out.append(bounds);
}

void TypeParam::to_tokens(TokenBuilder& out) const {
  out.append(ident);
  if (colon) out.append(*colon);
  out.append(bounds);
  if (eq) out.append(*eq);
  if (default_type) out.append(**default_type);
}

void ConstParam::to_tokens(TokenBuilder& out) const {
  out.append(const_token);
  out.append(ident);
  out.append(colon);
  out.append(*ty);
  if (eq) out.append(*eq);
  if (default_value) out.append(**default_value);
}

void GenericParam::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  switch (kind) {
    case Kind::Lifetime:
      out.append(*lifetime);
      break;
    case Kind::Type:
      out.append(*type);
      break;
    case Kind::Const:
      out.append(*constant);
      break;
  }
}

void Generics::to_tokens(TokenBuilder& out) const {
  if (!lt) return;
  out.append(*lt);
  out.append(params);
  out.append(*gt);
}

void WherePredicate::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  if (kind == Kind::Lifetime) {
    out.append(lifetime->lifetime);
    out.append(lifetime->colon);
    out.append(lifetime->bounds);
    return;
  }
  if (kind == Kind::Eq) {
    if (eq->lifetimes) out.append(*eq->lifetimes);
    out.append(*eq->lhs);
    out.append(eq->eq);
    out.append(*eq->rhs);
    return;
  }
  if (type->lifetimes) out.append(*type->lifetimes);
  out.append(*type->bounded_ty);
  out.append(type->colon);
  out.append(type->bounds);
}

void WhereClause::to_tokens(TokenBuilder& out) const {
  out.append(where_token);
  out.append(predicates);
}

}  // namespace kalmo::syntax
