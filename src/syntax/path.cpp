#include "syntax/path.h"

#include <utility>

#include "syntax/depth_guard.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/invisible_groups.h"
#include "syntax/lookahead.h"
#include "syntax/peeks.h"
#include "syntax/separated.h"
#include "syntax/ty.h"
#include "tokens/inline_once.h"

namespace kalmo::syntax {

// Paths recurse through types: a path's generic arguments are types, and
// types are paths. The depth guards sit in `recognize_generic_args` and in
// the type grammar, which every such cycle passes through, so that each
// level of `Vec<Vec<…>>` costs two guard levels, not five.

namespace path_grammar {

// `::` that is followed by a segment identifier.
KALMO_INLINE_ONCE bool peek_colon2_segment(const Cursor& c) {
  return c.peek_op("::") && is_path_segment_ident(c.peek(2));
}

// `(A, B) -> C` of the `Fn` sugar, or `(..)`: return type notation
// (`T::method(..)`, `Tr<method(..): Send>`), which takes no return type.
Status parenthesized_args(Cursor& c) {
  const TokenTree& paren = c.next();
  const TokenStream& contents = paren.stream();
  if (contents.size() == 2 && Cursor(contents).peek_op("..")) {
    if (c.peek_op("->")) {
      return c.error("return type not allowed with return type notation");
    }
    return {};
  }
  Cursor in(paren.stream(), paren.span());
  KALMO_CHECK(comma_separated<ListEnd::Group>(
      in, "expected `,` or `)`",
      [](Cursor& in) { return recognize_type(in); }));
  return recognize_return_type(c, /*allow_bounds=*/false);
}

// One segment. `plain_args` is set to whether its arguments (if any) are
// `<…>` without a turbofish `::`, or parenthesized.
Status segment(Cursor& c, PathStyle style, Path* out, bool* plain_args) {
  const TokenTree* ident = c.peek();
  KALMO_CHECK(skip_ident(c, is_path_segment_ident));
  const size_t arguments = c.position();
  if (style != PathStyle::Mod) {
    // Arguments follow a turbofish `::` in every style, and directly in
    // types.
    const bool turbofish = c.peek_op("::");
    const size_t at = turbofish ? 2 : 0;
    if ((turbofish || style == PathStyle::Type) && c.peek_punct('<', at)) {
      if (plain_args) *plain_args = !turbofish;
      KALMO_CHECK(recognize_generic_args(c));
    } else if ((turbofish || style == PathStyle::Type) &&
               c.peek_group(Delimiter::Parenthesis, at)) {
      // `method(..): Send`, `method::(..): Send`, `method() = u8`:
      // parenthesized arguments (return type notation) name an associated
      // function too.
      c.advance(at);
      KALMO_CHECK(parenthesized_args(c));
    }
  }
  if (out) out->segments.push_back({*ident, c.range_from(arguments)});
  return {};
}

// Segments after the first, each behind a `::`. A `::` that is not a
// turbofish must be followed by a segment.
Status more_segments(Cursor& c, PathStyle style, Path* out, size_t& count) {
  while (c.peek_op("::") && !c.peek_punct('<', 2)) {
    c.advance(2);
    KALMO_CHECK(segment(c, style, out, nullptr));
    ++count;
  }
  return {};
}

// A generic argument: a lifetime, a const argument, a type, or an
// associated item (`Item = T`, `Item<'a> = T`, `Item: Bound`). The type
// is read first and then looked at, which keeps this linear however deep
// the arguments nest.
Status generic_argument(Cursor& c) {
  if (peek_any_lifetime(c)) return recognize_lifetime(c);
  if (peek_const_arg(c)) return recognize_const_arg(c);
  if (c.eof() || c.peek_punct('>') || c.peek_punct(',')) {
    Lookahead look(c);
    look.expect("generic argument");
    return look.error();
  }
  PathShape shape;
  KALMO_CHECK(recognize_type(c, &shape));
  if (!shape.assoc_name || !(peek_single_eq(c) || peek_single_colon(c))) {
    return {};
  }
  if (c.skip_punct(':')) return recognize_bounds(c, /*allow_empty=*/true);
  c.advance();  // `=`
  if (peek_const_arg(c)) return recognize_const_arg(c);
  return recognize_type(c);
}

// A const argument written out: a literal, `-` and a literal, a block,
// `true` or `false`.
bool peek_const_arg_trees(const Cursor& c) {
  return c.peek_literal() || (c.peek_punct('-') && c.peek_literal(1)) ||
         c.peek_group(Delimiter::Brace) || c.peek_keyword("true") ||
         c.peek_keyword("false");
}

}  // namespace path_grammar

bool peek_const_arg(const Cursor& c) {
  if (path_grammar::peek_const_arg_trees(c)) return true;
  // A `$n:literal`, `$b:block` or `$e:expr` holding one of these, in its
  // invisible group.
  const TokenStream* fragment = fragment_contents(c.peek());
  if (fragment == nullptr) return false;
  Cursor inside(*fragment);
  if (!path_grammar::peek_const_arg_trees(inside)) return false;
  inside.advance(inside.peek_punct('-') ? 2 : 1);
  return inside.eof();
}

bool peek_path_start(const Cursor& c) {
  return is_path_segment_ident(c.peek()) ||
         path_grammar::peek_colon2_segment(c);
}

bool peek_expr_path_start(const Cursor& c) {
  return c.peek_op("::") || c.peek_punct('<') ||
         is_path_segment_ident(c.peek());
}

// `'a`, or a `$l:lifetime` in its invisible group.
Status recognize_lifetime(Cursor& c) {
  const size_t trees = lifetime_trees(c);
  if (trees == 0) return c.error("expected lifetime");
  c.advance(trees);
  return {};
}

Status recognize_const_arg(Cursor& c) {
  Vec<TokenTree> trees;
  if (c.peek_punct('-')) trees.push_back(c.next());
  if (c.eof()) return c.error("expected literal");
  trees.push_back(c.next());
  TokenStream stream(std::move(trees));
  Cursor alone(stream, c.span());
  KALMO_CHECK(recognize_expr(alone));
  if (!alone.eof()) return alone.error("unexpected token");
  return {};
}

Status recognize_generic_args(Cursor& c) {
  KALMO_GUARD_DEPTH(c);
  c.skip_op("::");
  if (!c.skip_punct('<')) return c.error("expected `<`");
  KALMO_CHECK(comma_separated<ListEnd::Angle>(c, "expected one of: `,`, `>`",
                                              path_grammar::generic_argument));
  // A `>` joint with a following `>` or `=` is taken alone: the rest
  // belongs to the enclosing construct.
  c.advance();
  return {};
}

Status recognize_path(Cursor& c, PathStyle style, Path* out, PathShape* shape) {
  const size_t start = c.position();
  const bool leading_colon = c.peek_op("::") && !c.peek_punct('<', 2);
  if (leading_colon) c.advance(2);
  const TokenTree* first = c.peek();
  bool plain_args = true;
  KALMO_CHECK(path_grammar::segment(c, style, out, &plain_args));
  size_t count = 1;
  KALMO_CHECK(path_grammar::more_segments(c, style, out, count));
  if (out) {
    out->tokens = c.range_from(start);
    out->leading_colon = leading_colon;
  }
  if (shape) {
    shape->qualified = false;
    shape->assoc_name =
        !leading_colon && count == 1 && plain_args && is_plain_ident(first);
  }
  return {};
}

Status recognize_qualified_path(Cursor& c, PathStyle style, PathShape* shape) {
  if (!c.peek_punct('<')) return recognize_path(c, style, nullptr, shape);
  if (shape) *shape = PathShape{/*qualified=*/true, /*assoc_name=*/false};
  c.advance();
  KALMO_CHECK(recognize_type(c));
  const bool as = c.skip_keyword("as");
  if (as) KALMO_CHECK(recognize_path(c, PathStyle::Type));
  Lookahead look(c);
  if (!look.peek_punct('>')) {
    if (!as) look.peek_keyword("as");
    return look.error();
  }
  c.advance();
  if (!c.skip_op("::")) return c.error("expected `::`");
  KALMO_CHECK(path_grammar::segment(c, style, nullptr, nullptr));
  size_t count = 1;
  return path_grammar::more_segments(c, style, nullptr, count);
}

// ---------------------------------------------------------------------------
// Nodes

Result<Path> parse_path(Cursor& c, PathStyle style) {
  Path path;
  KALMO_CHECK(recognize_path(c, style, &path));
  return path;
}

Result<Path> parse_type_path(Cursor& c) {
  return parse_path(c, PathStyle::Type);
}
Result<Path> parse_mod_path(Cursor& c) { return parse_path(c, PathStyle::Mod); }

bool Path::is_ident(Str text) const {
  const TokenTree* ident = get_ident();
  return ident && ident->text() == text;
}

const TokenTree* Path::get_ident() const {
  if (leading_colon || segments.size() != 1 || !segments[0].arguments.empty()) {
    return nullptr;
  }
  return &segments[0].ident;
}

}  // namespace kalmo::syntax
