#include "syntax/pat.h"

#include "syntax/attr.h"
#include "syntax/depth_guard.h"
#include "syntax/ident.h"
#include "syntax/invisible_groups.h"
#include "syntax/path.h"
#include "syntax/peeks.h"
#include "syntax/separated.h"
#include "tokens/inline_once.h"
#include "tokens/str.h"

namespace kalmo::syntax {

// Named rather than anonymous, so that unity builds never mix these
// helpers up with another file's.
namespace pat_grammar {

Status pat_single(Cursor& c, bool allow_range, BindingModes* modes);
Status pat_no_range(Cursor& c, BindingModes* modes);

// Takes the current tree, a binding-mode keyword.
void take_mode(Cursor& c, BindingModes* modes) {
  const TokenTree& mode = c.next();
  if (modes) modes->trees.push_back(&mode);
}

// Lists `group` in `modes` ahead of what its contents add; `close_group`
// takes it off again when they added nothing.
size_t open_group(BindingModes* modes, const TokenTree& group) {
  if (!modes) return 0;
  modes->trees.push_back(&group);
  return modes->trees.size();
}

void close_group(BindingModes* modes, size_t mark) {
  if (modes && modes->trees.size() == mark) modes->trees.pop_back();
}

bool peek_range_op(const Cursor& c) {
  return c.peek_op("..=") || c.peek_op("...") || c.peek_op("..");
}

bool peek_literal_or_bool(const Cursor& c) {
  return c.peek_literal() || c.peek_keyword("true") || c.peek_keyword("false");
}

bool peek_fragment_range_bound(const Cursor& c);

// Whether the tokens at the cursor can be the end bound of a range.
bool peek_range_bound(const Cursor& c) {
  if (c.peek_punct('-')) {
    return c.peek_literal(1) || c.peek_keyword("true", 1) ||
           c.peek_keyword("false", 1);
  }
  return peek_literal_or_bool(c) || peek_expr_path_start(c) ||
         peek_fragment_range_bound(c);
}

// A literal token (or `true`/`false`) with an optional `-` before it.
KALMO_INLINE_ONCE Status literal_bound(Cursor& c) {
  c.skip_punct('-');
  if (!peek_literal_or_bool(c)) return c.error("expected literal");
  c.advance();
  return {};
}

// A range bound as written: a path, or a literal with an optional `-`.
Status written_range_bound(Cursor& c) {
  if (c.peek_keyword("const") && c.peek_group(Delimiter::Brace, 1)) {
    return c.error("const blocks cannot be used as patterns");
  }
  if (peek_expr_path_start(c) && !c.peek_keyword("true") &&
      !c.peek_keyword("false")) {
    return recognize_qualified_path(c, PathStyle::Expr);
  }
  return literal_bound(c);
}

// A `$e:literal` or `$e:expr` fragment at the cursor, in its invisible
// groups, whose contents are a range bound as written.
bool peek_fragment_range_bound(const Cursor& c) {
  const TokenStream* contents = fragment_contents(c.peek());
  if (contents == nullptr) return false;
  Cursor inside(*contents, c.span());
  return written_range_bound(inside).ok() && inside.eof();
}

// A range bound, written out or as a fragment.
Status range_bound(Cursor& c) {
  if (peek_fragment_range_bound(c)) {
    c.advance();
    return {};
  }
  return written_range_bound(c);
}

enum class RangeLimits {
  HalfOpen,  // `..`
  Closed,    // `..=`
  Obsolete,  // `...`, rejected by the 2021 edition but still parsed
};

// Steps over the range operator at the cursor.
RangeLimits range_op(Cursor& c) {
  if (c.skip_op("..=")) return RangeLimits::Closed;
  if (c.skip_op("...")) return RangeLimits::Obsolete;
  c.skip_op("..");
  return RangeLimits::HalfOpen;
}

// After a start bound: `..=end`, `...end`, `..end` or `..`.
Status range_rest(Cursor& c) {
  if (range_op(c) != RangeLimits::HalfOpen || peek_range_bound(c)) {
    return range_bound(c);
  }
  return {};
}

// `..=end`, `...end` or `..end`, the cursor on the operator.
Status range_to(Cursor& c) {
  const Span op = c.span();
  if (range_op(c) == RangeLimits::Obsolete) {
    return MacroError::at(op, "range-to patterns with `...` are not allowed");
  }
  return range_bound(c);
}

// A group of comma-separated patterns (top-level alternatives allowed in
// each), with a trailing comma allowed: a tuple `(a, b)`, `(a,)`, `()`,
// `(..)`, a parenthesised `(a)`, a slice `[a, rest @ ..]` or the fields of
// a tuple struct `Some(a, ..)`. The cursor is on the group.
Status pat_list(Cursor& c, BindingModes* modes) {
  const TokenTree& group = c.next();
  const size_t mark = open_group(modes, group);
  Cursor inner(group.stream(), group.span());
  KALMO_CHECK(comma_separated<ListEnd::Group>(
      inner, "expected `,`", [modes](Cursor& inner) KALMO_LAMBDA_INLINE {
        return recognize_pat(inner, modes);
      }));
  close_group(modes, mark);
  return {};
}

// `ref`, `mut`, `ref mut`, `mut ref`, `mut ref mut`, `ref pin mut`,
// `ref pin const`, then the name and an optional `@ subpattern`. The cursor
// is on `ref`, `mut` or the name. `at` (when given) learns the `@`.
Status pat_ident(Cursor& c, BindingModes* modes,
                 const TokenTree** at = nullptr) {
  bool has_mode = false;
  if (c.peek_keyword("mut")) {
    take_mode(c, modes);
    has_mode = true;
  }
  if (c.peek_keyword("ref")) {
    take_mode(c, modes);
    has_mode = true;
    if (peek_pin(c)) {
      take_mode(c, modes);
      take_mode(c, modes);
    } else if (c.peek_keyword("mut")) {
      take_mode(c, modes);
    }
  }
  if (!is_plain_ident(c.peek())) {
    return c.error(has_mode ? "expected identifier after binding mode"
                            : "expected identifier");
  }
  c.advance();
  if (c.peek_punct('@')) {
    const TokenTree& at_token = c.next();
    if (at) *at = &at_token;
    return pat_single(c, true, modes);
  }
  return {};
}

// One field of a struct pattern, after its attributes: `name: pat`,
// `0: pat`, or the shorthand `box`? `ref`? `mut`? name.
Status field_pat(Cursor& c, BindingModes* modes) {
  const TokenTree* t = c.peek();
  bool named = t && (is_plain_ident(t) ||
                     (t->is_literal() &&
                      t->text().find_first_not_of("0123456789") == Str::npos));
  if (named && peek_single_colon(c, 1)) {
    c.advance(2);
    return recognize_pat(c, modes);
  }
  c.skip_keyword("box");
  if (!c.peek_keyword("ref") && !c.peek_keyword("mut") &&
      !is_plain_ident(c.peek())) {
    return c.error("expected identifier");
  }
  const TokenTree* at = nullptr;
  KALMO_CHECK(pat_ident(c, modes, &at));
  if (at) return MacroError::at(at->span(), "expected `,`");
  return {};
}

// `P { a, b: pat, #[attr] ref mut c, .. }`: a final `..` takes no
// attributes and no comma after it. The cursor is on the braces.
Status pat_struct(Cursor& c, BindingModes* modes) {
  const TokenTree& brace = c.next();
  const size_t mark = open_group(modes, brace);
  Cursor inner(brace.stream(), brace.span());
  KALMO_CHECK(comma_separated<ListEnd::Group>(
      inner, "expected `,` or `}`", [modes](Cursor& inner) -> Status {
        const size_t field_start = inner.position();
        KALMO_CHECK(recognize_outer_attrs(inner));
        // `..` ends the fields: nothing may follow it.
        if (inner.peek_op("..") && !inner.peek_op("..=") &&
            !inner.peek_op("...")) {
          if (inner.position() != field_start) {
            return inner.error("expected identifier");
          }
          inner.advance(2);
          if (!inner.eof()) return inner.error("expected `}`");
          return {};
        }
        return field_pat(inner, modes);
      }));
  close_group(modes, mark);
  return {};
}

// A pattern that starts with a path: a path pattern (`None`, `a::B`,
// `<T as Trait>::C`), a tuple struct, a struct, a macro invocation
// (`m!(…)`, `m![…]`, `m! {…}`) or a range with a path as start bound.
Status pat_path_start(Cursor& c, bool allow_range, BindingModes* modes) {
  PathShape shape;
  KALMO_CHECK(recognize_qualified_path(c, PathStyle::Expr, &shape));
  if (c.peek_punct('!') && !c.peek_op("!=")) {
    if (shape.qualified) return c.error("expected one of `(`, `{`, `..`");
    c.advance();
    if (!c.peek_group(Delimiter::Parenthesis) &&
        !c.peek_group(Delimiter::Bracket) && !c.peek_group(Delimiter::Brace)) {
      return c.error("expected one of `(`, `[`, or `{`");
    }
    c.advance();
    return {};
  }
  if (c.peek_group(Delimiter::Parenthesis)) return pat_list(c, modes);
  if (c.peek_group(Delimiter::Brace)) return pat_struct(c, modes);
  if (allow_range && peek_range_op(c)) return range_rest(c);
  return {};
}

// A pattern without top-level alternatives. Without `allow_range` (after
// `&` and `box`) a range operator after the pattern is an error, as
// `&0..=5` reads ambiguously.
Status pat_single(Cursor& c, bool allow_range, BindingModes* modes) {
  KALMO_GUARD_DEPTH(c);
  if (c.eof()) return c.error("expected pattern");
  const TokenTree& t = *c.peek();

  // A pattern in an invisible group, as a macro_rules substitution
  // (`$p:pat`) hands it over, is read through; an invisible group whose
  // contents are not a pattern is kept as it is.
  if (t.is_group(Delimiter::None)) {
    const Cursor at_group = c;
    const TokenTree& group = c.next();
    const size_t before = modes ? modes->trees.size() : 0;
    const size_t mark = open_group(modes, group);
    Cursor inner(group.stream(), group.span());
    if (recognize_pat(inner, modes).ok() && inner.eof()) {
      close_group(modes, mark);
    } else if (modes) {
      modes->trees.truncate(before);
    }
    // A `$e:literal` or `$e:expr` fragment can start a range: `$a..=$b`.
    if (allow_range && peek_range_op(c) &&
        peek_fragment_range_bound(at_group)) {
      return range_rest(c);
    }
    return {};
  }
  // `&pat`, `&mut pat`, `&pin mut pat`, `&pin const pat`. A joint `&&`
  // pair is two nested reference patterns.
  if (t.is_punct('&')) {
    const TokenTree& outer = c.next();
    if (outer.spacing() == Spacing::Joint && c.peek_punct('&')) c.advance();
    if (peek_pin(c)) {
      take_mode(c, modes);
      take_mode(c, modes);
    } else if (c.peek_keyword("mut")) {
      take_mode(c, modes);
    }
    return pat_no_range(c, modes);
  }
  if (t.is_group(Delimiter::Parenthesis) || t.is_group(Delimiter::Bracket)) {
    return pat_list(c, modes);
  }
  if (t.is_keyword("_")) {
    c.advance();
    return {};
  }
  if (c.peek_op("..=") || c.peek_op("...")) return range_to(c);
  if (c.peek_op("..")) {
    Cursor after = c;
    after.advance(2);
    if (peek_range_bound(after)) return range_to(c);
    // `..` in a tuple, tuple-struct or slice pattern.
    c.advance(2);
    return {};
  }
  // `1`, `-1`, `b'a'`, `"s"`, `true`, or a range that starts with one.
  if (t.is_punct('-') || peek_literal_or_bool(c)) {
    c.skip_punct('-');
    if (!peek_literal_or_bool(c)) return c.error("expected literal");
    c.advance();
    if (allow_range && peek_range_op(c)) return range_rest(c);
    return {};
  }
  // `box pat` (unstable, but the parser reads it).
  if (t.is_keyword("box")) {
    c.advance();
    return pat_no_range(c, modes);
  }
  if (t.is_keyword("const") && c.peek_group(Delimiter::Brace, 1)) {
    return c.error("const blocks cannot be used as patterns");
  }
  if (t.is_keyword("ref") || t.is_keyword("mut")) return pat_ident(c, modes);
  if (is_plain_ident(&t) && !c.peek_op("::", 1) && !c.peek_punct('!', 1) &&
      !c.peek_group(Delimiter::Parenthesis, 1) &&
      !c.peek_group(Delimiter::Brace, 1) && !(allow_range && [&] {
        Cursor after = c;
        after.advance();
        return peek_range_op(after);
      }())) {
    return pat_ident(c, modes);
  }
  if (peek_expr_path_start(c)) return pat_path_start(c, allow_range, modes);
  return c.error("expected pattern");
}

Status pat_no_range(Cursor& c, BindingModes* modes) {
  KALMO_CHECK(pat_single(c, false, modes));
  if (peek_range_op(c)) {
    return c.error("the range pattern here has ambiguous interpretation");
  }
  return {};
}

}  // namespace pat_grammar

Status recognize_pat(Cursor& c, BindingModes* modes) {
  KALMO_GUARD_DEPTH(c);
  // A `||` is never the bar of an or-pattern.
  auto peek_bar = [&] { return c.peek_punct('|') && !c.peek_op("||"); };
  if (peek_bar()) c.advance();
  KALMO_CHECK(pat_grammar::pat_single(c, true, modes));
  while (peek_bar()) {
    c.advance();
    KALMO_CHECK(pat_grammar::pat_single(c, true, modes));
  }
  return {};
}

Status recognize_pat_no_top_alt(Cursor& c, BindingModes* modes) {
  return pat_grammar::pat_single(c, true, modes);
}

}  // namespace kalmo::syntax
