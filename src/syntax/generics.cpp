#include "syntax/generics.h"

#include "syntax/attr.h"
#include "syntax/depth_guard.h"
#include "syntax/ident.h"
#include "syntax/lookahead.h"
#include "syntax/path.h"
#include "syntax/peeks.h"
#include "syntax/separated.h"
#include "syntax/ty.h"
#include "tokens/inline_once.h"
#include "tokens/str.h"
#include "tokens/text.h"

namespace kalmo::syntax {

namespace generics_grammar {

// `const`, `[const]` or `~const` before a trait bound.
bool peek_bound_constness(const Cursor& c) {
  if (c.peek_keyword("const")) return true;
  if (c.peek_punct('~')) return c.peek_keyword("const", 1);
  const TokenTree* t = c.peek();
  return t && t->is_group(Delimiter::Bracket) && t->stream().size() == 1 &&
         t->stream()[0].is_keyword("const");
}

// `Clone`, `?Sized`, `!Copy`, `const Tr`, `async Fn()`,
// `for<'a> Fn(&'a u8) -> u8`, `(Tr)`; a parenthesised or invisible group
// (a `$b:path` substitution) holds exactly one bound.
Status trait_bound(Cursor& c) {
  KALMO_GUARD_DEPTH(c);
  if (c.peek_group(Delimiter::Parenthesis) || c.peek_group(Delimiter::None)) {
    const TokenTree& group = c.next();
    Cursor inner(group.stream(), group.span());
    KALMO_CHECK(trait_bound(inner));
    if (!inner.eof()) return inner.error("unexpected token");
    return {};
  }
  // [for<…>] [const | [const] | ~const] [async] [? | !] path
  const bool binder = c.peek_keyword("for");
  if (binder) KALMO_CHECK(recognize_bound_lifetimes(c));
  const bool constness = peek_bound_constness(c);
  if (constness) c.advance(c.peek_punct('~') ? 2 : 1);
  const bool asyncness = c.skip_keyword("async");
  if (c.peek_punct('?') || c.peek_punct('!')) {
    const bool negative = c.peek_punct('!');
    const char* refused = constness            ? "`const` trait"
                          : asyncness          ? "`async` trait"
                          : negative && binder ? "`for<...>` binder"
                                               : nullptr;
    if (refused) {
      return c.error(
          concat({refused,
                  negative ? " not allowed with `!` trait polarity modifier"
                           : " not allowed with `?` trait polarity modifier"}));
    }
    c.advance();
  }
  if (!peek_path_start(c)) {
    Lookahead look(c);
    look.expect("trait");
    return look.error();
  }
  return recognize_path(c, PathStyle::Type);
}

// `use<'a, T, Self>`: precise capturing.
Status precise_capture(Cursor& c) {
  c.advance();  // `use`
  if (!c.skip_punct('<')) return c.error("expected `<`");
  KALMO_CHECK(comma_separated<ListEnd::Angle>(
      c, "expected one of: `,`, `>`", [](Cursor& c) -> Status {
        if (peek_any_lifetime(c)) return recognize_lifetime(c);
        if (is_plain_ident(c.peek()) || c.peek_keyword("Self")) {
          c.advance();
          return {};
        }
        Lookahead look(c);
        look.peek_lifetime();
        look.peek_ident();
        look.peek_punct('>');
        return look.error();
      }));
  c.advance();
  return {};
}

// `'a: 'b + 'c`, `T: Clone + 'a = Default`, `const N: usize = 3` (the
// default a block, an identifier or an optionally negated literal), each
// after its attributes.
Status generic_param(Cursor& c) {
  KALMO_GUARD_DEPTH(c);
  KALMO_CHECK(recognize_outer_attrs(c));
  if (peek_any_lifetime(c)) {
    KALMO_CHECK(recognize_lifetime(c));
    if (c.skip_punct(':')) return recognize_lifetime_bounds(c);
    return {};
  }
  if (c.skip_keyword("const")) {
    KALMO_CHECK(skip_ident(c));
    if (!peek_single_colon(c)) return c.error("expected `:`");
    c.advance();
    KALMO_CHECK(recognize_type(c));
    if (!peek_single_eq(c)) return {};
    c.advance();
    if (peek_const_arg(c)) return recognize_const_arg(c);
    // `= N`: a constant named by a single identifier.
    if (is_plain_ident(c.peek())) {
      c.advance();
      return {};
    }
    Lookahead look(c);
    look.expect("const default (a literal, a block or an identifier)");
    return look.error();
  }
  if (!is_plain_ident(c.peek())) {
    Lookahead look(c);
    look.peek_lifetime();
    look.peek_ident();
    look.peek_keyword("const");
    if (c.peek_ident()) {
      return c.error(
          concat({"expected identifier, found keyword ", describe(*c.peek())}));
    }
    return look.error();
  }
  c.advance();
  if (peek_single_colon(c)) {
    c.advance();
    KALMO_CHECK(recognize_bounds(c, /*allow_empty=*/true));
  }
  if (peek_single_eq(c)) {
    c.advance();
    KALMO_CHECK(recognize_type(c));
  }
  return {};
}

// `<…>` of generic parameters, the cursor on `<`.
Status param_list(Cursor& c) {
  c.advance();
  KALMO_CHECK(comma_separated<ListEnd::Angle>(c, "expected one of: `,`, `>`",
                                              generic_param));
  c.advance();
  return {};
}

// `'a: 'b + 'c`; `for<'a> F: Fn(&'a u8)`, `Vec<T>: Clone`, `T:` (empty
// bounds); `T = U`, `T == U` (equality predicates, which the parser reads
// and the compiler rejects afterwards); each after its attributes
// (`where #[cfg(x)] T: Copy`).
Status where_predicate(Cursor& c) {
  KALMO_CHECK(recognize_outer_attrs(c));
  if (peek_any_lifetime(c)) {
    KALMO_CHECK(recognize_lifetime(c));
    if (!peek_single_colon(c)) return c.error("expected `:`");
    c.advance();
    return recognize_lifetime_bounds(c);
  }
  // `for<'a> F: …` binds the whole predicate, unless what follows the
  // binder is a function pointer type (`for<'a> fn(&'a u8): Copy`).
  if (c.peek_keyword("for")) {
    Cursor fork = c;
    KALMO_CHECK(recognize_bound_lifetimes(fork));
    if (!fork.peek_keyword("fn") && !fork.peek_keyword("unsafe") &&
        !fork.peek_keyword("extern")) {
      c = fork;
    }
  }
  KALMO_CHECK(recognize_type(c));
  if (c.peek_punct('=')) {
    if (!c.skip_op("==")) c.advance();
    return recognize_type(c);
  }
  if (!peek_single_colon(c)) {
    Lookahead look(c);
    look.peek_punct(':');
    return look.error();
  }
  c.advance();
  return recognize_bounds(c, /*allow_empty=*/true);
}

// Where a where-clause predicate can start.
KALMO_INLINE_ONCE bool peek_predicate_start(const Cursor& c) {
  if (c.eof()) return false;
  if (c.peek_group(Delimiter::Brace)) return false;
  if (c.peek_punct(';') || c.peek_punct('=')) return false;
  return true;
}

}  // namespace generics_grammar

bool peek_bound_start(const Cursor& c) {
  return peek_any_lifetime(c) || c.peek_punct('?') || c.peek_punct('!') ||
         generics_grammar::peek_bound_constness(c) || c.peek_keyword("async") ||
         c.peek_keyword("for") || c.peek_group(Delimiter::Parenthesis) ||
         c.peek_group(Delimiter::None) || c.peek_keyword("use") ||
         peek_path_start(c);
}

Status recognize_bound_lifetimes(Cursor& c, Str keyword) {
  KALMO_GUARD_DEPTH(c);
  if (!c.skip_keyword(keyword)) {
    return c.error(concat({"expected `", keyword, "`"}));
  }
  if (!c.peek_punct('<')) return c.error("expected `<`");
  return generics_grammar::param_list(c);
}

Status recognize_bound(Cursor& c) {
  KALMO_GUARD_DEPTH(c);
  if (peek_any_lifetime(c)) return recognize_lifetime(c);
  if (c.peek_keyword("use")) return generics_grammar::precise_capture(c);
  return generics_grammar::trait_bound(c);
}

Status recognize_bounds(Cursor& c, bool allow_empty) {
  if (!peek_bound_start(c)) {
    if (allow_empty) return {};
    Lookahead look(c);
    look.expect("bound");
    return look.error();
  }
  while (true) {
    KALMO_CHECK(recognize_bound(c));
    if (!c.skip_punct('+')) break;
    if (!peek_bound_start(c)) break;  // a trailing `+`
  }
  return {};
}

Status recognize_lifetime_bounds(Cursor& c) {
  while (peek_any_lifetime(c)) {
    KALMO_CHECK(recognize_lifetime(c));
    if (!c.skip_punct('+')) break;
  }
  return {};
}

Status recognize_generics(Cursor& c) {
  if (!c.peek_punct('<')) return {};
  return generics_grammar::param_list(c);
}

Status recognize_where_clause(Cursor& c) {
  if (!c.skip_keyword("where")) return {};
  while (generics_grammar::peek_predicate_start(c)) {
    KALMO_CHECK(generics_grammar::where_predicate(c));
    if (!c.skip_punct(',')) break;
  }
  return {};
}

Result<TokenRange> parse_generics(Cursor& c) {
  return c.recognized(recognize_generics);
}

Result<TokenRange> parse_where_clause(Cursor& c) {
  return c.recognized(recognize_where_clause);
}

}  // namespace kalmo::syntax
