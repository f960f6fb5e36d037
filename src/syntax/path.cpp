#include "syntax/path.h"

#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/parse.h"
#include "syntax/ty.h"

namespace kalmo::syntax {

GenericArgument::GenericArgument() = default;
GenericArgument::GenericArgument(GenericArgument&&) noexcept = default;
GenericArgument::GenericArgument(const GenericArgument&) = default;
GenericArgument& GenericArgument::operator=(GenericArgument&&) noexcept =
    default;
GenericArgument::~GenericArgument() = default;

PathArguments::PathArguments() = default;
PathArguments::PathArguments(PathArguments&&) noexcept = default;
PathArguments::PathArguments(const PathArguments&) = default;
PathArguments& PathArguments::operator=(PathArguments&&) noexcept = default;
PathArguments::~PathArguments() = default;

Path::Path() = default;
Path::Path(Path&&) noexcept = default;
Path::Path(const Path&) = default;
Path& Path::operator=(Path&&) noexcept = default;
Path::~Path() = default;

QualifiedPath::QualifiedPath() = default;
QualifiedPath::QualifiedPath(std::optional<QSelf> qself, Path path)
    : qself(std::move(qself)), path(std::move(path)) {}
QualifiedPath::QualifiedPath(QualifiedPath&&) noexcept = default;
QualifiedPath::QualifiedPath(const QualifiedPath&) = default;
QualifiedPath& QualifiedPath::operator=(QualifiedPath&&) noexcept = default;
QualifiedPath::~QualifiedPath() = default;

// ---------------------------------------------------------------------------
// Parsing
//
// Paths recurse through types: a path's generic arguments are types, and
// types are paths. The depth guards sit in `parse_angle_bracketed_args`
// and in the type parser, which every such cycle passes through, so that
// each level of `Vec<Vec<…>>` costs two guard levels, not five.

namespace {

// `::` that is followed by a segment identifier.
bool peek_colon2_segment(const Cursor& c) {
  return c.peek_op("::") && is_path_segment_ident(c.peek(2));
}

bool peek_turbofish(const Cursor& c) {
  return c.peek_op("::") && c.peek_punct('<', 2);
}

}  // namespace

namespace {

bool peek_const_arg_trees(const Cursor& c) {
  return c.peek_literal() || (c.peek_punct('-') && c.peek_literal(1)) ||
         c.peek_group(Delimiter::Brace) || c.peek_keyword("true") ||
         c.peek_keyword("false");
}

}  // namespace

bool peek_const_arg(const Cursor& c) {
  if (peek_const_arg_trees(c)) return true;
  // A `$n:literal`, `$b:block` or `$e:expr` holding one of these, in its
  // invisible group.
  const TokenStream* fragment = fragment_contents(c.peek());
  if (fragment == nullptr) return false;
  Cursor inside(*fragment);
  if (!peek_const_arg_trees(inside)) return false;
  inside.advance(inside.peek_punct('-') ? 2 : 1);
  return inside.eof();
}

Result<Box<Expr>> parse_const_arg(Cursor& c) {
  std::vector<TokenTree> trees;
  if (c.peek_punct('-')) trees.push_back(c.next());
  if (c.eof()) return c.error("expected literal");
  trees.push_back(c.next());
  TokenStream stream(std::move(trees));
  KALMO_TRY(Expr expr, parse_all(stream, parse_expr, c.span()));
  return Box<Expr>(std::move(expr));
}

bool peek_path_start(const Cursor& c) {
  return is_path_segment_ident(c.peek()) || peek_colon2_segment(c);
}

bool peek_expr_path_start(const Cursor& c) {
  return c.peek_op("::") || c.peek_punct('<') ||
         is_path_segment_ident(c.peek());
}

Result<Lifetime> parse_lifetime(Cursor& c) {
  if (!c.peek_lifetime()) {
    if (lifetime_trees(c) == 0) return c.error("expected lifetime");
    TokenTree group = c.next();
    const TokenStream& inside = *fragment_contents(&group);
    return Lifetime{inside[0], inside[1], std::move(group)};
  }
  TokenTree apostrophe = c.next();
  TokenTree ident = c.next();
  return Lifetime{std::move(apostrophe), std::move(ident)};
}

namespace {

Result<AssocArg> parse_assoc_rhs(Cursor& c, AssocArg arg) {
  if (arg.eq_or_colon.is_punct(':')) {
    KALMO_TRY(arg.bounds, parse_bounds(c, /*allow_empty=*/true));
    return arg;
  }
  if (peek_const_arg(c)) {
    KALMO_TRY(arg.value, parse_const_arg(c));
  } else {
    KALMO_TRY(Type ty, parse_type(c));
    arg.ty = Box<Type>(std::move(ty));
  }
  return arg;
}

Result<GenericArgument> parse_generic_argument(Cursor& c) {
  GenericArgument arg;
  if (peek_any_lifetime(c)) {
    arg.kind = GenericArgument::Kind::Lifetime;
    KALMO_TRY(arg.lifetime, parse_lifetime(c));
    return arg;
  }
  if (peek_const_arg(c)) {
    arg.kind = GenericArgument::Kind::Const;
    KALMO_TRY(arg.value, parse_const_arg(c));
    return arg;
  }
  if (c.eof() || c.peek_punct('>') || c.peek_punct(',')) {
    Lookahead look(c);
    look.expect("generic argument");
    return look.error();
  }
  KALMO_TRY(Type ty, parse_type(c));
  // `Item = T`, `Item<'a> = T`, `Item: Bound`: a one-segment path type
  // followed by a single `=` or `:` names an associated item. Parsing the
  // type first keeps this linear however deep the arguments nest.
  if (peek_single_eq(c) || peek_single_colon(c)) {
    const QualifiedPath* qpath = ty.get<QualifiedPath>();
    if (qpath && !qpath->qself && !qpath->path.leading_colon &&
        qpath->path.segments.size() == 1) {
      const PathSegment& segment = qpath->path.segments[0];
      // `method(..): Send`, `method() = u8`: parenthesized arguments
      // (return type notation) name an associated function.
      bool plain_generics =
          segment.arguments.kind == PathArguments::Kind::None ||
          segment.arguments.kind == PathArguments::Kind::Parenthesized ||
          (segment.arguments.kind == PathArguments::Kind::AngleBracketed &&
           !segment.arguments.angle->colon2);
      if (plain_generics && is_plain_ident(&segment.ident)) {
        AssocArg assoc{segment.ident,
                       segment.arguments.angle,
                       segment.arguments.paren,
                       c.next(),
                       {},
                       {},
                       {}};
        arg.kind = GenericArgument::Kind::Assoc;
        KALMO_TRY(arg.assoc, parse_assoc_rhs(c, std::move(assoc)));
        return arg;
      }
    }
  }
  arg.kind = GenericArgument::Kind::Type;
  arg.ty = Box<Type>(std::move(ty));
  return arg;
}

Result<ParenthesizedArgs> parse_parenthesized_args(Cursor& c) {
  ParenthesizedArgs args{c.next(), {}, {}};
  const TokenStream& contents = args.paren.stream();
  if (contents.size() == 2 && Cursor(contents).peek_op("..")) {
    args.return_type_notation = true;
    if (c.peek_op("->")) {
      return c.error("return type not allowed with return type notation");
    }
    return args;
  }
  auto inputs = parse_group_contents(
      args.paren, [](Cursor& in) -> Result<Punctuated<Type>> {
        Punctuated<Type> list;
        while (!in.eof()) {
          KALMO_TRY(Type ty, parse_type(in));
          list.push(std::move(ty));
          if (in.eof()) break;
          auto comma = in.eat_punct(',');
          if (!comma) return in.error("expected `,` or `)`");
          list.push_separator(std::move(*comma));
        }
        return list;
      });
  if (!inputs.ok()) return inputs.take_error();
  args.inputs = inputs.take();
  KALMO_TRY(args.output, parse_return_type(c, /*allow_bounds=*/false));
  return args;
}

Result<PathSegment> parse_segment(Cursor& c, PathStyle style) {
  KALMO_TRY(TokenTree ident, expect_ident(c, is_path_segment_ident));
  PathSegment segment{std::move(ident), {}};
  if (style == PathStyle::Mod) return segment;
  if (peek_turbofish(c) || (style == PathStyle::Type && c.peek_punct('<'))) {
    segment.arguments.kind = PathArguments::Kind::AngleBracketed;
    KALMO_TRY(segment.arguments.angle, parse_angle_bracketed_args(c, style));
  } else if (style == PathStyle::Type && c.peek_group(Delimiter::Parenthesis)) {
    segment.arguments.kind = PathArguments::Kind::Parenthesized;
    KALMO_TRY(segment.arguments.paren, parse_parenthesized_args(c));
  }
  return segment;
}

// Segments after the first, each behind a `::`. A `::` that is not a
// turbofish must be followed by a segment.
Status parse_more_segments(Cursor& c, PathStyle style, Path& path) {
  while (c.peek_op("::") && !c.peek_punct('<', 2)) {
    auto colon2 = c.eat_op("::");
    path.segments.push_separator(OpToken{std::move(*colon2)});
    KALMO_TRY(PathSegment segment, parse_segment(c, style));
    path.segments.push(std::move(segment));
  }
  return {};
}

}  // namespace

Result<AngleBracketedArgs> parse_angle_bracketed_args(Cursor& c,
                                                      PathStyle style) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  std::optional<OpToken> colon2;
  if (auto op = c.eat_op("::")) colon2 = OpToken{std::move(*op)};
  auto lt = c.eat_punct('<');
  if (!lt) return c.error("expected `<`");
  AngleBracketedArgs args{std::move(colon2),
                          std::move(*lt),
                          {},
                          TokenTree::punct('>', Spacing::Alone, Span())};
  (void)style;
  while (!c.peek_punct('>')) {
    KALMO_TRY(GenericArgument arg, parse_generic_argument(c));
    args.args.push(std::move(arg));
    if (c.peek_punct('>')) break;
    Lookahead look(c);
    if (look.peek_punct(',')) {
      args.args.push_separator(c.next());
      continue;
    }
    look.peek_punct('>');
    return look.error();
  }
  // A `>` joint with a following `>` or `=` is taken alone: the rest
  // belongs to the enclosing construct.
  args.gt = c.next();
  return args;
}

Result<Path> parse_path(Cursor& c, PathStyle style) {
  Path path;
  if (c.peek_op("::") && !c.peek_punct('<', 2)) {
    path.leading_colon = OpToken{*c.eat_op("::")};
  }
  KALMO_TRY(PathSegment first, parse_segment(c, style));
  path.segments.push(std::move(first));
  KALMO_CHECK(parse_more_segments(c, style, path));
  return path;
}

Result<QualifiedPath> parse_qualified_path(Cursor& c, PathStyle style) {
  if (!c.peek_punct('<')) {
    KALMO_TRY(Path path, parse_path(c, style));
    return QualifiedPath(std::nullopt, std::move(path));
  }
  TokenTree lt = c.next();
  KALMO_TRY(Type self_ty, parse_type(c));
  QSelf qself{std::move(lt), Box<Type>(std::move(self_ty)), std::nullopt, 0,
              TokenTree::punct('>', Spacing::Alone, Span())};
  Path path;
  if (auto as = c.eat_keyword("as")) {
    qself.as_token = std::move(*as);
    KALMO_TRY(Path trait_path, parse_path(c, PathStyle::Type));
    path = std::move(trait_path);
    qself.position = path.segments.size();
  }
  Lookahead look(c);
  if (!look.peek_punct('>')) {
    if (!qself.as_token) look.peek_keyword("as");
    return look.error();
  }
  qself.gt = c.next();
  if (!c.peek_op("::")) return c.error("expected `::`");
  OpToken colon2{*c.eat_op("::")};
  if (qself.position == 0) {
    path.leading_colon = std::move(colon2);
  } else {
    path.segments.push_separator(std::move(colon2));
  }
  KALMO_TRY(PathSegment segment, parse_segment(c, style));
  path.segments.push(std::move(segment));
  KALMO_CHECK(parse_more_segments(c, style, path));
  return QualifiedPath(std::move(qself), std::move(path));
}

// ---------------------------------------------------------------------------
// Inspection

bool Path::is_ident(std::string_view text) const {
  const TokenTree* ident = get_ident();
  return ident && ident->text() == text;
}

const TokenTree* Path::get_ident() const {
  if (leading_colon || segments.size() != 1 || !segments[0].arguments.empty()) {
    return nullptr;
  }
  return &segments[0].ident;
}

// ---------------------------------------------------------------------------
// Printing

void Lifetime::to_tokens(TokenBuilder& out) const {
  if (group) {
    out.append(*group);
    return;
  }
  out.append(apostrophe);
  out.append(ident);
}

void AngleBracketedArgs::to_tokens(TokenBuilder& out) const {
  if (colon2) out.append(*colon2);
  out.append(lt);
  out.append(args);
  out.append(gt);
}

void ReturnType::to_tokens(TokenBuilder& out) const {
  out.append(arrow);
  out.append(*ty);
}

void ParenthesizedArgs::to_tokens(TokenBuilder& out) const {
  out.append(paren);
  if (output) out.append(*output);
}

void AssocArg::to_tokens(TokenBuilder& out) const {
  out.append(ident);
  if (generics) out.append(*generics);
  if (paren_args) out.append(*paren_args);
  out.append(eq_or_colon);
  if (ty) out.append(**ty);
  if (value) out.append(**value);
  out.append(bounds);
}

void GenericArgument::to_tokens(TokenBuilder& out) const {
  switch (kind) {
    case Kind::Lifetime:
      out.append(*lifetime);
      break;
    case Kind::Type:
      out.append(**ty);
      break;
    case Kind::Const:
      out.append(**value);
      break;
    case Kind::Assoc:
      out.append(*assoc);
      break;
  }
}

void PathArguments::to_tokens(TokenBuilder& out) const {
  switch (kind) {
    case Kind::None:
      break;
    case Kind::AngleBracketed:
      out.append(*angle);
      break;
    case Kind::Parenthesized:
      out.append(*paren);
      break;
  }
}

void PathSegment::to_tokens(TokenBuilder& out) const {
  out.append(ident);
  out.append(arguments);
}

void Path::to_tokens(TokenBuilder& out) const {
  if (leading_colon) out.append(*leading_colon);
  out.append(segments);
}

void QualifiedPath::to_tokens(TokenBuilder& out) const {
  if (!qself) {
    out.append(path);
    return;
  }
  out.append(qself->lt);
  out.append(*qself->ty);
  size_t position = qself->position;
  if (qself->as_token) {
    out.append(*qself->as_token);
    if (path.leading_colon) out.append(*path.leading_colon);
    for (size_t i = 0; i < position; ++i) {
      out.append(path.segments[i]);
      if (i + 1 < position) out.append(path.segments.separators[i]);
    }
  }
  out.append(qself->gt);
  if (position == 0) {
    if (path.leading_colon) out.append(*path.leading_colon);
  } else {
    out.append(path.segments.separators[position - 1]);
  }
  for (size_t i = position; i < path.segments.size(); ++i) {
    out.append(path.segments[i]);
    if (i < path.segments.separators.size() && i + 1 < path.segments.size()) {
      out.append(path.segments.separators[i]);
    }
  }
}

// Out of line: an inline body here would need Path's members complete,
// which clang checks where the header declares them.
Result<Path> parse_type_path(Cursor& c) {
  return parse_path(c, PathStyle::Type);
}
Result<Path> parse_expr_path(Cursor& c) {
  return parse_path(c, PathStyle::Expr);
}
Result<Path> parse_mod_path(Cursor& c) { return parse_path(c, PathStyle::Mod); }

}  // namespace kalmo::syntax
