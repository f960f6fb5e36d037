#include "syntax/pat.h"

#include <utility>

#include "syntax/attr.h"
#include "syntax/ident.h"
#include "syntax/path.h"

namespace kalmo::syntax {

Pat::Pat(Pat&&) noexcept = default;
Pat& Pat::operator=(Pat&&) noexcept = default;
Pat::~Pat() = default;

// Named rather than anonymous, so that unity builds never mix these
// helpers up with another file's.
namespace pat_parsing {

Result<Pat> parse_pat_single(Cursor& c, bool allow_range);
Result<Pat> parse_pat_no_range(Cursor& c);

bool peek_range_op(const Cursor& c) {
  return c.peek_op("..=") || c.peek_op("...") || c.peek_op("..");
}

bool peek_literal_or_bool(const Cursor& c) {
  return c.peek_literal() || c.peek_keyword("true") || c.peek_keyword("false");
}

// Whether the tokens at the cursor can be the end bound of a range.
bool peek_range_bound(const Cursor& c) {
  if (c.peek_punct('-')) {
    return c.peek_literal(1) || c.peek_keyword("true", 1) ||
           c.peek_keyword("false", 1);
  }
  return peek_literal_or_bool(c) || peek_expr_path_start(c);
}

// A literal token (or `true`/`false`) with an optional `-` before it.
Result<TokenRange> parse_literal_bound(Cursor& c) {
  const size_t start = c.position();
  c.skip_punct('-');
  if (!peek_literal_or_bool(c)) return c.error("expected literal");
  c.advance();
  return c.range_from(start);
}

// A range bound: a path, or a literal with an optional `-`.
Result<TokenRange> parse_range_bound(Cursor& c) {
  if (c.peek_keyword("const") && c.peek_group(Delimiter::Brace, 1)) {
    return c.error("const blocks cannot be used as patterns");
  }
  if (peek_expr_path_start(c) && !c.peek_keyword("true") &&
      !c.peek_keyword("false")) {
    const size_t start = c.position();
    KALMO_CHECK(recognize_qualified_path(c, PathStyle::Expr));
    return c.range_from(start);
  }
  return parse_literal_bound(c);
}

// The range operator at the cursor, if any.
std::optional<std::pair<RangeLimits, OpToken>> eat_range_op(Cursor& c) {
  if (auto op = c.eat_op("..=")) {
    return std::pair{RangeLimits::Closed, OpToken{std::move(*op)}};
  }
  if (auto op = c.eat_op("...")) {
    return std::pair{RangeLimits::Obsolete, OpToken{std::move(*op)}};
  }
  if (auto op = c.eat_op("..")) {
    return std::pair{RangeLimits::HalfOpen, OpToken{std::move(*op)}};
  }
  return std::nullopt;
}

// After a start bound: `..=end`, `...end`, `..end` or `..`.
Result<Pat> parse_range_rest(Cursor& c, TokenRange start) {
  auto [limits, op] = *eat_range_op(c);
  PatRange range{std::move(start), limits, std::move(op), {}};
  if (limits != RangeLimits::HalfOpen || peek_range_bound(c)) {
    KALMO_TRY(range.end, parse_range_bound(c));
  }
  return Pat{std::move(range)};
}

// `..=end`, `...end` or `..end`, the cursor on the operator.
Result<Pat> parse_range_to(Cursor& c) {
  auto [limits, op] = *eat_range_op(c);
  if (limits == RangeLimits::Obsolete) {
    return MacroError::at(op.span(),
                          "range-to patterns with `...` are not allowed");
  }
  KALMO_TRY(TokenRange end, parse_range_bound(c));
  return Pat{PatRange{{}, limits, std::move(op), std::move(end)}};
}

// The comma-separated patterns inside a group (top-level alternatives
// allowed in each), with a trailing comma allowed.
Result<Punctuated<Pat>> parse_pat_list(const TokenTree& group) {
  Cursor inner(group.stream(), group.span());
  Punctuated<Pat> elems;
  while (!inner.eof()) {
    KALMO_TRY(Pat elem, parse_pat(inner));
    elems.push(std::move(elem));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error("expected `,`");
    elems.push_separator(inner.next());
  }
  return elems;
}

Result<Pat> parse_paren_or_tuple(Cursor& c) {
  const TokenTree& paren = c.next();
  KALMO_TRY(Punctuated<Pat> elems, parse_pat_list(paren));
  // `(p)` is grouping; `(p,)`, `()` and `(..)` are tuples.
  if (elems.size() == 1 && !elems.trailing() && !elems[0].get_if<PatRest>()) {
    return Pat{PatParen{paren, Box<Pat>(std::move(elems.items[0]))}};
  }
  return Pat{PatTuple{paren, std::move(elems)}};
}

// `ref`, `mut`, `ref mut`, `mut ref`, `mut ref mut`, `ref pin mut`,
// `ref pin const`, then the name and an optional `@ subpattern`. The cursor
// is on `ref`, `mut` or the name.
Result<PatIdent> parse_pat_ident(Cursor& c) {
  std::vector<TokenTree> binding_mode;
  if (auto mut_token = c.eat_keyword("mut")) binding_mode.push_back(*mut_token);
  if (auto ref_token = c.eat_keyword("ref")) {
    binding_mode.push_back(*ref_token);
    if (peek_pin(c)) {
      binding_mode.push_back(c.next());
      binding_mode.push_back(c.next());
    } else if (auto mut_token = c.eat_keyword("mut")) {
      binding_mode.push_back(*mut_token);
    }
  }
  if (!is_plain_ident(c.peek())) {
    return c.error(binding_mode.empty()
                       ? "expected identifier"
                       : "expected identifier after binding mode");
  }
  PatIdent ident{std::move(binding_mode), c.next(), {}, {}};
  if (auto at = c.eat_punct('@')) {
    ident.at = *at;
    KALMO_TRY(Pat sub, parse_pat_single(c, true));
    ident.subpat = Box<Pat>(std::move(sub));
  }
  return ident;
}

// One field of a struct pattern, after its attributes.
Result<FieldPat> parse_field_pat(Cursor& c, std::vector<Attribute> attrs) {
  const TokenTree* t = c.peek();
  bool named =
      t && (is_plain_ident(t) ||
            (t->is_literal() &&
             t->text().find_first_not_of("0123456789") == std::string::npos));
  if (named && peek_single_colon(c, 1)) {
    TokenTree member = c.next();
    TokenTree colon = c.next();
    KALMO_TRY(Pat pat, parse_pat(c));
    return FieldPat{std::move(attrs), member, colon, Box<Pat>(std::move(pat))};
  }
  // Shorthand: `box`? `ref`? `mut`? name.
  std::optional<TokenTree> box_token = c.eat_keyword("box");
  if (!c.peek_keyword("ref") && !c.peek_keyword("mut") &&
      !is_plain_ident(c.peek())) {
    return c.error("expected identifier");
  }
  KALMO_TRY(PatIdent ident, parse_pat_ident(c));
  if (ident.at) {
    return MacroError::at(ident.at->span(), "expected `,`");
  }
  Pat pat{std::move(ident)};
  if (box_token) pat = Pat{PatBox{*box_token, Box<Pat>(std::move(pat))}};
  return FieldPat{std::move(attrs), {}, {}, Box<Pat>(std::move(pat))};
}

Result<Pat> parse_pat_struct(Cursor& c, TokenRange path) {
  const TokenTree& brace = c.next();
  Cursor inner(brace.stream(), brace.span());
  PatStruct pat{std::move(path), brace, {}, {}};
  while (!inner.eof()) {
    KALMO_TRY(std::vector<Attribute> attrs, parse_outer_attrs(inner));
    if (inner.peek_op("..") && !inner.peek_op("..=") && !inner.peek_op("...")) {
      if (!attrs.empty()) return inner.error("expected identifier");
      pat.rest = OpToken{*inner.eat_op("..")};
      if (!inner.eof()) return inner.error("expected `}`");
      break;
    }
    KALMO_TRY(FieldPat field, parse_field_pat(inner, std::move(attrs)));
    pat.fields.push(std::move(field));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error("expected `,` or `}`");
    pat.fields.push_separator(inner.next());
  }
  return Pat{std::move(pat)};
}

// A pattern that starts with a path: a path pattern, a tuple struct, a
// struct, a macro invocation or a range with a path as start bound.
Result<Pat> parse_pat_path_start(Cursor& c, bool allow_range) {
  const size_t start = c.position();
  PathShape shape;
  KALMO_CHECK(recognize_qualified_path(c, PathStyle::Expr, &shape));
  TokenRange path = c.range_from(start);
  if (c.peek_punct('!') && !c.peek_op("!=")) {
    if (shape.qualified) return c.error("expected one of `(`, `{`, `..`");
    TokenTree bang = c.next();
    if (!c.peek_group(Delimiter::Parenthesis) &&
        !c.peek_group(Delimiter::Bracket) && !c.peek_group(Delimiter::Brace)) {
      return c.error("expected one of `(`, `[`, or `{`");
    }
    return Pat{PatMacro{std::move(path), bang, c.next()}};
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    const TokenTree& paren = c.next();
    KALMO_TRY(Punctuated<Pat> elems, parse_pat_list(paren));
    return Pat{PatTupleStruct{std::move(path), paren, std::move(elems)}};
  }
  if (c.peek_group(Delimiter::Brace)) {
    return parse_pat_struct(c, std::move(path));
  }
  if (allow_range && peek_range_op(c)) {
    return parse_range_rest(c, std::move(path));
  }
  return Pat{PatPath{std::move(path)}};
}

// A pattern without top-level alternatives. Without `allow_range` (after
// `&` and `box`) a range operator after the pattern is an error, as
// `&0..=5` reads ambiguously.
Result<Pat> parse_pat_single(Cursor& c, bool allow_range) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  if (c.eof()) return c.error("expected pattern");
  const TokenTree& t = *c.peek();

  if (t.is_group(Delimiter::None)) {
    const TokenTree& group = c.next();
    Cursor inner(group.stream(), group.span());
    Result<Pat> pat = parse_pat(inner);
    if (pat.ok() && inner.eof()) {
      return Pat{PatGroup{group, Box<Pat>(pat.take())}};
    }
    return Pat{PatVerbatim{TokenStream(group)}};
  }
  if (t.is_punct('&')) {
    // `&&` is two nested reference patterns.
    TokenTree outer = c.next();
    std::optional<TokenTree> second;
    if (outer.spacing() == Spacing::Joint && c.peek_punct('&')) {
      second = c.next();
    }
    std::optional<TokenTree> pin;
    std::optional<TokenTree> mutability;
    if (peek_pin(c)) {
      pin = c.next();
      mutability = c.next();
    } else {
      mutability = c.eat_keyword("mut");
    }
    KALMO_TRY(Pat inner, parse_pat_no_range(c));
    Pat pat{PatRef{second ? *second : outer, pin, mutability,
                   Box<Pat>(std::move(inner))}};
    if (second) pat = Pat{PatRef{outer, {}, {}, Box<Pat>(std::move(pat))}};
    return pat;
  }
  if (t.is_group(Delimiter::Parenthesis)) return parse_paren_or_tuple(c);
  if (t.is_group(Delimiter::Bracket)) {
    const TokenTree& bracket = c.next();
    KALMO_TRY(Punctuated<Pat> elems, parse_pat_list(bracket));
    return Pat{PatSlice{bracket, std::move(elems)}};
  }
  if (t.is_keyword("_")) return Pat{PatWild{c.next()}};
  if (c.peek_op("..=") || c.peek_op("...")) return parse_range_to(c);
  if (c.peek_op("..")) {
    Cursor after = c;
    after.advance(2);
    if (peek_range_bound(after)) return parse_range_to(c);
    return Pat{PatRest{OpToken{*c.eat_op("..")}}};
  }
  if (t.is_punct('-') || peek_literal_or_bool(c)) {
    const size_t start = c.position();
    std::optional<TokenTree> minus = c.eat_punct('-');
    if (!peek_literal_or_bool(c)) return c.error("expected literal");
    TokenTree literal = c.next();
    if (allow_range && peek_range_op(c)) {
      return parse_range_rest(c, c.range_from(start));
    }
    return Pat{PatLit{minus, literal}};
  }
  if (t.is_keyword("box")) {
    TokenTree box_token = c.next();
    KALMO_TRY(Pat inner, parse_pat_no_range(c));
    return Pat{PatBox{box_token, Box<Pat>(std::move(inner))}};
  }
  if (t.is_keyword("const") && c.peek_group(Delimiter::Brace, 1)) {
    return c.error("const blocks cannot be used as patterns");
  }
  if (t.is_keyword("ref") || t.is_keyword("mut")) {
    KALMO_TRY(PatIdent ident, parse_pat_ident(c));
    return Pat{std::move(ident)};
  }
  if (is_plain_ident(&t) && !c.peek_op("::", 1) && !c.peek_punct('!', 1) &&
      !c.peek_group(Delimiter::Parenthesis, 1) &&
      !c.peek_group(Delimiter::Brace, 1) && !(allow_range && [&] {
        Cursor after = c;
        after.advance();
        return peek_range_op(after);
      }())) {
    KALMO_TRY(PatIdent ident, parse_pat_ident(c));
    return Pat{std::move(ident)};
  }
  if (peek_expr_path_start(c)) return parse_pat_path_start(c, allow_range);
  return c.error("expected pattern");
}

Result<Pat> parse_pat_no_range(Cursor& c) {
  KALMO_TRY(Pat pat, parse_pat_single(c, false));
  if (peek_range_op(c)) {
    return c.error("the range pattern here has ambiguous interpretation");
  }
  return pat;
}

}  // namespace pat_parsing

bool PatIdent::by_ref() const {
  for (const TokenTree& t : binding_mode) {
    if (t.is_keyword("ref")) return true;
  }
  return false;
}

bool PatIdent::is_mut() const {
  for (const TokenTree& t : binding_mode) {
    if (t.is_keyword("mut")) return true;
  }
  return false;
}

Result<Pat> parse_pat_no_top_alt(Cursor& c) {
  return pat_parsing::parse_pat_single(c, true);
}

Status recognize_pat(Cursor& c) {
  KALMO_CHECK(parse_pat(c));
  return {};
}

Status recognize_pat_no_top_alt(Cursor& c) {
  KALMO_CHECK(parse_pat_no_top_alt(c));
  return {};
}

Result<Pat> parse_pat(Cursor& c) {
  DepthGuard guard;
  if (guard.exceeded()) return DepthGuard::error(c);
  // A `||` is never the bar of an or-pattern.
  auto peek_bar = [&] { return c.peek_punct('|') && !c.peek_op("||"); };
  std::optional<TokenTree> leading_vert;
  if (peek_bar()) leading_vert = c.next();
  KALMO_TRY(Pat first, parse_pat_no_top_alt(c));
  if (!peek_bar()) {
    if (!leading_vert) return first;
    PatOr alone{leading_vert, {}};
    alone.cases.push(std::move(first));
    return Pat{std::move(alone)};
  }
  PatOr alternatives{leading_vert, {}};
  alternatives.cases.push(std::move(first));
  while (peek_bar()) {
    alternatives.cases.push_separator(c.next());
    KALMO_TRY(Pat next, parse_pat_no_top_alt(c));
    alternatives.cases.push(std::move(next));
  }
  return Pat{std::move(alternatives)};
}

// Printing.

namespace pat_printing {

// A group with the delimiter and span of `original` around `contents`.
TokenTree regroup(const TokenTree& original, const TokenBuilder& contents) {
  return TokenTree::group(original.delimiter(), TokenStream(contents.trees()),
                          original.span());
}

template <typename Node>
void append_in_group(TokenBuilder& out, const TokenTree& group,
                     const Node& contents) {
  TokenBuilder inner(out.span());
  contents.to_tokens(inner);
  out.append(regroup(group, inner));
}

struct PatPrinter {
  TokenBuilder& out;

  void operator()(const PatIdent& p) const {
    for (const TokenTree& t : p.binding_mode) out.append(t);
    out.append(p.ident);
    if (p.at) out.append(*p.at);
    if (p.subpat) out.append(**p.subpat);
  }
  void operator()(const PatWild& p) const { out.append(p.underscore); }
  void operator()(const PatRest& p) const { out.append(p.dots); }
  void operator()(const PatLit& p) const {
    if (p.minus) out.append(*p.minus);
    out.append(p.token);
  }
  void operator()(const PatRange& p) const {
    out.append(p.start);
    out.append(p.op);
    out.append(p.end);
  }
  void operator()(const PatPath& p) const { out.append(p.path); }
  void operator()(const PatTupleStruct& p) const {
    out.append(p.path);
    append_in_group(out, p.paren, p.elems);
  }
  void operator()(const PatStruct& p) const {
    out.append(p.path);
    TokenBuilder inner(out.span());
    inner.append(p.fields);
    if (p.rest) inner.append(*p.rest);
    out.append(regroup(p.brace, inner));
  }
  void operator()(const PatTuple& p) const {
    append_in_group(out, p.paren, p.elems);
  }
  void operator()(const PatParen& p) const {
    append_in_group(out, p.paren, *p.inner);
  }
  void operator()(const PatSlice& p) const {
    append_in_group(out, p.bracket, p.elems);
  }
  void operator()(const PatRef& p) const {
    out.append(p.ampersand);
    if (p.pin) out.append(*p.pin);
    if (p.mutability) out.append(*p.mutability);
    out.append(*p.inner);
  }
  void operator()(const PatOr& p) const {
    if (p.leading_vert) out.append(*p.leading_vert);
    out.append(p.cases);
  }
  void operator()(const PatMacro& p) const {
    out.append(p.path);
    out.append(p.bang);
    out.append(p.group);
  }
  void operator()(const PatBox& p) const {
    out.append(p.box_token);
    out.append(*p.inner);
  }
  void operator()(const PatType& p) const {
    out.append(*p.pat);
    out.append(p.colon);
    out.append(p.ty);
  }
  void operator()(const PatGroup& p) const {
    append_in_group(out, p.group, *p.inner);
  }
  void operator()(const PatVerbatim& p) const { out.append(p.tokens); }
};

}  // namespace pat_printing

void FieldPat::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  if (member) out.append(*member);
  if (colon) out.append(*colon);
  out.append(*pat);
}

void Pat::to_tokens(TokenBuilder& out) const {
  if (node.has_value()) node.visit(pat_printing::PatPrinter{out});
}

}  // namespace kalmo::syntax
