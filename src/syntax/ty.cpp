#include "syntax/ty.h"

#include "syntax/expr.h"
#include "syntax/keywords.h"
#include "syntax/lit.h"
#include "syntax/parse.h"

namespace kalmo::syntax {

Type::Type(Type&&) noexcept = default;
Type::Type(const Type&) = default;
Type& Type::operator=(Type&&) noexcept = default;
Type::~Type() = default;

// ---------------------------------------------------------------------------
// Parsing

namespace {

enum class AllowPlus { Yes, No };

Result<Type> parse_type_impl(Cursor& c, AllowPlus allow_plus);

Result<Type> parse_group_as_type(const TokenTree& group) {
  return parse_group_contents(group, [](Cursor& in) { return parse_type(in); });
}

// `impl`/`dyn` bounds: every bound where `+` is allowed, else one; none
// at all is read too.
Result<Bounds> parse_object_bounds(Cursor& c, AllowPlus allow_plus) {
  if (allow_plus == AllowPlus::Yes || !peek_bound_start(c)) {
    return parse_bounds(c, /*allow_empty=*/true);
  }
  KALMO_TRY(TypeParamBound bound, parse_type_param_bound(c));
  Bounds bounds;
  bounds.push(std::move(bound));
  return bounds;
}

// `Trait + Send` without `dyn`: the trait bound already read as `first`,
// the cursor on the `+`.
Result<Type> parse_bare_trait_object(Cursor& c, TraitBound first) {
  TypeTraitObject object{std::nullopt, {}};
  TypeParamBound bound;
  bound.kind = TypeParamBound::Kind::Trait;
  bound.trait = std::move(first);
  object.bounds.push(std::move(bound));
  object.bounds.push_separator(c.next());
  KALMO_TRY(Bounds rest, parse_bounds(c, /*allow_empty=*/true));
  for (size_t i = 0; i < rest.size(); ++i) {
    object.bounds.push(std::move(rest.items[i]));
    if (i < rest.separators.size())
      object.bounds.push_separator(std::move(rest.separators[i]));
  }
  return Type{std::move(object)};
}

// `(…)`: unit, tuple or parenthesised type.
Result<Type> parse_paren_type(Cursor& c) {
  TokenTree paren = c.next();
  Cursor in(paren.stream(), paren.span());
  Punctuated<Type> elems;
  while (!in.eof()) {
    KALMO_TRY(Type ty, parse_type(in));
    elems.push(std::move(ty));
    if (in.eof()) break;
    auto comma = in.eat_punct(',');
    if (!comma) {
      Lookahead look(in);
      look.peek_punct(',');
      return look.error();
    }
    elems.push_separator(std::move(*comma));
  }
  if (elems.size() == 1 && !elems.trailing()) {
    return Type{
        TypeParen{std::move(paren), Box<Type>(std::move(elems.items[0]))}};
  }
  return Type{TypeTuple{std::move(paren), std::move(elems)}};
}

// `[T]` or `[T; N]`.
Result<Type> parse_bracket_type(Cursor& c) {
  TokenTree bracket = c.next();
  Cursor in(bracket.stream(), bracket.span());
  KALMO_TRY(Type elem, parse_type(in));
  if (in.eof())
    return Type{TypeSlice{std::move(bracket), Box<Type>(std::move(elem))}};
  auto semi = in.eat_punct(';');
  if (!semi) {
    Lookahead look(in);
    look.peek_punct(';');
    look.peek_punct(']');
    return look.error();
  }
  KALMO_TRY(Expr len, parse_expr(in));
  if (!in.eof()) return in.error("unexpected token");
  return Type{TypeArray{std::move(bracket), Box<Type>(std::move(elem)),
                        std::move(*semi), Box<Expr>(std::move(len))}};
}

Result<Type> parse_reference(Cursor& c) {
  TokenTree and_token = c.next();
  std::optional<Lifetime> lifetime;
  if (peek_any_lifetime(c)) {
    KALMO_TRY(lifetime, parse_lifetime(c));
  }
  std::optional<TokenTree> pin_token;
  std::optional<TokenTree> mut_token;
  if (peek_pin(c)) {
    pin_token = c.next();
    mut_token = c.next();
  } else {
    mut_token = c.eat_keyword("mut");
  }
  KALMO_TRY(Type elem, parse_type_impl(c, AllowPlus::No));
  return Type{TypeReference{std::move(and_token), std::move(lifetime),
                            std::move(pin_token), std::move(mut_token),
                            Box<Type>(std::move(elem))}};
}

Result<Type> parse_pointer(Cursor& c) {
  TokenTree star = c.next();
  Lookahead look(c);
  if (!look.peek_keyword("const") && !look.peek_keyword("mut"))
    return look.error();
  TokenTree const_or_mut = c.next();
  KALMO_TRY(Type elem, parse_type_impl(c, AllowPlus::No));
  return Type{TypePtr{std::move(star), std::move(const_or_mut),
                      Box<Type>(std::move(elem))}};
}

// The name of a function pointer parameter, as rustc recognises one: an
// identifier (or `_`, `self`), possibly behind `&`, `&&` or `mut`, followed
// by a single `:`. Returns the number of trees before the colon, or 0.
size_t bare_fn_arg_name_length(const Cursor& c) {
  size_t i = 0;
  if (c.peek_punct('&')) {
    i = c.peek(0)->spacing() == Spacing::Joint && c.peek_punct('&', 1) ? 2 : 1;
  } else if (c.peek_keyword("mut")) {
    i = 1;
  }
  const TokenTree* t = c.peek(i);
  if (!t || !t->is_ident()) return 0;
  if (!t->is_raw() && is_keyword(t->text()) && t->text() != "_" &&
      t->text() != "self")
    return 0;
  if (!peek_single_colon(c, i + 1)) return 0;
  return i + 1;
}

Status parse_bare_fn_params(TypeBareFn& fn) {
  Cursor in(fn.paren.stream(), fn.paren.span());
  while (!in.eof()) {
    BareFnArg arg;
    KALMO_TRY(arg.attrs, parse_outer_attrs(in));
    if (size_t n = bare_fn_arg_name_length(in)) {
      for (size_t i = 0; i < n; ++i) arg.name.push_back(in.next());
      arg.colon = in.next();
    }
    if (in.peek_op("...")) {
      arg.dots = OpToken{*in.eat_op("...")};
    } else {
      KALMO_TRY(Type ty, parse_type(in));
      arg.ty = Box<Type>(std::move(ty));
    }
    fn.inputs.push(std::move(arg));
    if (in.eof()) break;
    auto comma = in.eat_punct(',');
    if (!comma) {
      Lookahead look(in);
      look.peek_punct(',');
      return look.error();
    }
    fn.inputs.push_separator(std::move(*comma));
  }
  return {};
}

Result<Type> parse_bare_fn(Cursor& c, std::optional<BoundLifetimes> lifetimes) {
  TypeBareFn fn{std::move(lifetimes),
                c.eat_keyword("unsafe"),
                std::nullopt,
                TokenTree::ident("fn", Span()),
                TokenTree::ident("fn", Span()),
                {},
                {}};
  if (c.peek_keyword("extern")) {
    KALMO_TRY(fn.abi, parse_abi(c));
  }
  auto fn_token = c.eat_keyword("fn");
  if (!fn_token) {
    Lookahead look(c);
    look.peek_keyword("fn");
    return look.error();
  }
  fn.fn_token = std::move(*fn_token);
  if (!c.peek_group(Delimiter::Parenthesis)) {
    Lookahead look(c);
    look.peek_group(Delimiter::Parenthesis);
    return look.error();
  }
  fn.paren = c.next();
  KALMO_CHECK(parse_bare_fn_params(fn));
  KALMO_TRY(fn.output, parse_return_type(c, /*allow_bounds=*/false));
  return Type{std::move(fn)};
}

// A path type, or a macro invocation `m!(…)`.
Result<Type> parse_path_type(Cursor& c) {
  KALMO_TRY(QualifiedPath qpath, parse_qualified_path(c, PathStyle::Type));
  if (!qpath.qself && c.peek_punct('!') && c.remaining() >= 2 &&
      c.peek(1)->is_group() && c.peek(1)->delimiter() != Delimiter::None) {
    // rustc reads generic arguments on a macro path and rejects them
    // after parsing.
    TokenTree bang = c.next();
    TokenTree group = c.next();
    return Type{
        TypeMacro{std::move(qpath.path), std::move(bang), std::move(group)}};
  }
  return Type{std::move(qpath)};
}

Result<Type> parse_type_impl(Cursor& c, AllowPlus allow_plus) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  const TokenTree* t = c.peek();
  if (t && t->is_group()) {
    switch (t->delimiter()) {
      case Delimiter::Parenthesis: {
        // `(Trait) + Send`: a parenthesised bound starting a bare trait
        // object.
        if (allow_plus == AllowPlus::Yes && c.peek_punct('+', 1)) {
          Cursor fork = c;
          KALMO_TRY(TypeParamBound bound, parse_type_param_bound(fork));
          c = fork;
          return parse_bare_trait_object(c, std::move(*bound.trait));
        }
        return parse_paren_type(c);
      }
      case Delimiter::Bracket:
        return parse_bracket_type(c);
      case Delimiter::None: {
        TokenTree group = c.next();
        KALMO_TRY(Type elem, parse_group_as_type(group));
        return Type{TypeGroup{std::move(group), Box<Type>(std::move(elem))}};
      }
      case Delimiter::Brace:
        break;
    }
  }
  if (c.peek_punct('!')) return Type{TypeNever{c.next()}};
  if (c.peek_punct('&')) return parse_reference(c);
  if (c.peek_punct('*')) return parse_pointer(c);
  if (c.peek_punct('<')) return parse_path_type(c);
  if (c.peek_keyword("_")) return Type{TypeInfer{c.next()}};
  if (c.peek_keyword("unsafe") && c.peek_punct('<', 1)) {
    KALMO_TRY(BoundLifetimes binder, parse_bound_lifetimes(c, "unsafe"));
    KALMO_TRY(Type inner, parse_type(c));
    return Type{
        TypeUnsafeBinder{std::move(binder), Box<Type>(std::move(inner))}};
  }
  if (c.peek_keyword("fn") || c.peek_keyword("unsafe") ||
      c.peek_keyword("extern")) {
    return parse_bare_fn(c, std::nullopt);
  }
  if (c.peek_keyword("for")) {
    Cursor fork = c;
    KALMO_TRY(BoundLifetimes binder, parse_bound_lifetimes(fork));
    if (fork.peek_keyword("fn") || fork.peek_keyword("unsafe") ||
        fork.peek_keyword("extern")) {
      c = fork;
      return parse_bare_fn(c, std::move(binder));
    }
    // `for<'a> Trait<'a>`: a bare trait object.
    KALMO_TRY(Bounds bounds, parse_object_bounds(c, allow_plus));
    return Type{TypeTraitObject{std::nullopt, std::move(bounds)}};
  }
  if (c.peek_punct('?') || peek_any_lifetime(c)) {
    KALMO_TRY(Bounds bounds, parse_object_bounds(c, allow_plus));
    return Type{TypeTraitObject{std::nullopt, std::move(bounds)}};
  }
  if (auto impl_token = c.eat_keyword("impl")) {
    KALMO_TRY(Bounds bounds, parse_object_bounds(c, allow_plus));
    return Type{TypeImplTrait{std::move(*impl_token), std::move(bounds)}};
  }
  if (auto dyn_token = c.eat_keyword("dyn")) {
    KALMO_TRY(Bounds bounds, parse_object_bounds(c, allow_plus));
    return Type{TypeTraitObject{std::move(*dyn_token), std::move(bounds)}};
  }
  if (peek_path_start(c)) {
    KALMO_TRY(Type ty, parse_path_type(c));
    QualifiedPath* qpath = ty.node.get_if<QualifiedPath>();
    if (allow_plus == AllowPlus::Yes && c.peek_punct('+') && qpath &&
        !qpath->qself) {
      TraitBound first;
      first.path = std::move(qpath->path);
      return parse_bare_trait_object(c, std::move(first));
    }
    return ty;
  }
  Lookahead look(c);
  look.expect("type");
  if (t && t->is_ident() && !t->is_raw() && is_keyword(t->text())) {
    return c.error("expected type, found keyword " + describe(*t));
  }
  return look.error();
}

}  // namespace

Result<Type> parse_type(Cursor& c) {
  return parse_type_impl(c, AllowPlus::Yes);
}

Result<Type> parse_type_no_bounds(Cursor& c) {
  return parse_type_impl(c, AllowPlus::No);
}

Result<Abi> parse_abi(Cursor& c) {
  auto extern_token = c.eat_keyword("extern");
  if (!extern_token) return c.error("expected `extern`");
  Abi abi{std::move(*extern_token), std::nullopt};
  // `extern $abi` with a `$abi:literal`: the literal in its invisible
  // group, which is kept as the name.
  const TokenStream* fragment = fragment_contents(c.peek());
  const TokenTree* literal = c.peek();
  if (fragment && fragment->size() == 1 && (*fragment)[0].is_literal()) {
    literal = &(*fragment)[0];
  }
  if (literal && literal->is_literal()) {
    Lit lit = classify_literal(*literal);
    if (lit.kind != Lit::Kind::Str || !lit.suffix.empty()) {
      return c.error("expected an ABI string such as \"C\"");
    }
    abi.name = c.next();
  }
  return abi;
}

Result<std::optional<ReturnType>> parse_return_type(Cursor& c,
                                                    bool allow_bounds) {
  if (!c.peek_op("->")) return std::optional<ReturnType>();
  OpToken arrow{*c.eat_op("->")};
  KALMO_TRY(Type ty, allow_bounds ? parse_type(c) : parse_type_no_bounds(c));
  return std::optional<ReturnType>(
      ReturnType{std::move(arrow), Box<Type>(std::move(ty))});
}

// ---------------------------------------------------------------------------
// Printing

void Abi::to_tokens(TokenBuilder& out) const {
  out.append(extern_token);
  if (name) out.append(*name);
}

void BareFnArg::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  for (const TokenTree& t : name) out.append(t);
  if (colon) out.append(*colon);
  if (ty) out.append(**ty);
  if (dots) out.append(*dots);
}

namespace {

struct TypePrinter {
  TokenBuilder& out;

  void operator()(const QualifiedPath& t) { out.append(t); }
  void operator()(const TypeReference& t) {
    out.append(t.and_token);
    if (t.lifetime) out.append(*t.lifetime);
    if (t.pin_token) out.append(*t.pin_token);
    if (t.mut_token) out.append(*t.mut_token);
    out.append(*t.elem);
  }
  void operator()(const TypePtr& t) {
    out.append(t.star);
    out.append(t.const_or_mut);
    out.append(*t.elem);
  }
  void operator()(const TypeSlice& t) { out.append(t.bracket); }
  void operator()(const TypeArray& t) { out.append(t.bracket); }
  void operator()(const TypeTuple& t) { out.append(t.paren); }
  void operator()(const TypeParen& t) { out.append(t.paren); }
  void operator()(const TypeGroup& t) { out.append(t.group); }
  void operator()(const TypeBareFn& t) {
    if (t.lifetimes) out.append(*t.lifetimes);
    if (t.unsafe_token) out.append(*t.unsafe_token);
    if (t.abi) out.append(*t.abi);
    out.append(t.fn_token);
    out.append(t.paren);
    if (t.output) out.append(*t.output);
  }
  void operator()(const TypeImplTrait& t) {
    out.append(t.impl_token);
    out.append(t.bounds);
  }
  void operator()(const TypeTraitObject& t) {
    if (t.dyn_token) out.append(*t.dyn_token);
    out.append(t.bounds);
  }
  void operator()(const TypeUnsafeBinder& t) {
    out.append(t.binder);
    out.append(*t.inner);
  }
  void operator()(const TypeNever& t) { out.append(t.bang); }
  void operator()(const TypeInfer& t) { out.append(t.underscore); }
  void operator()(const TypeMacro& t) {
    out.append(t.path);
    out.append(t.bang);
    out.append(t.group);
  }
};

}  // namespace

void Type::to_tokens(TokenBuilder& out) const {
  if (node.has_value()) node.visit(TypePrinter{out});
}

}  // namespace kalmo::syntax
