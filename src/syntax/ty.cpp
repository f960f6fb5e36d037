#include "syntax/ty.h"

#include "syntax/attr.h"
#include "syntax/depth_guard.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/invisible_groups.h"
#include "syntax/keywords.h"
#include "syntax/lit.h"
#include "syntax/lookahead.h"
#include "syntax/peeks.h"
#include "syntax/separated.h"
#include "tokens/inline_once.h"
#include "tokens/text.h"

namespace kalmo::syntax {

namespace type_grammar {

enum class AllowPlus { Yes, No };

Status type(Cursor& c, AllowPlus allow_plus, PathShape* shape);

// A `$t:ty` substitution: an invisible group holding one type.
Status group_type(Cursor& c) {
  const TokenTree& group = c.next();
  Cursor in(group.stream(), group.span());
  KALMO_CHECK(recognize_type(in));
  if (!in.eof()) return in.error("unexpected token");
  return {};
}

// `impl`/`dyn` bounds: every bound where `+` is allowed, else one; none
// at all is read too.
Status object_bounds(Cursor& c, AllowPlus allow_plus) {
  if (allow_plus == AllowPlus::Yes || !peek_bound_start(c)) {
    return recognize_bounds(c, /*allow_empty=*/true);
  }
  return recognize_bound(c);
}

// `Trait + Send` without `dyn`: the first bound read, the cursor on `+`.
Status bare_trait_object_rest(Cursor& c) {
  c.advance();
  return recognize_bounds(c, /*allow_empty=*/true);
}

// `()`, `(T,)`, `(A, B)`, `(T)`.
Status paren_type(Cursor& c) {
  const TokenTree& paren = c.next();
  Cursor in(paren.stream(), paren.span());
  return comma_separated<ListEnd::Group>(
      in, "expected `,`",
      [](Cursor& in) KALMO_LAMBDA_INLINE { return recognize_type(in); });
}

// `[T]` or `[T; N]`.
Status bracket_type(Cursor& c) {
  const TokenTree& bracket = c.next();
  Cursor in(bracket.stream(), bracket.span());
  KALMO_CHECK(recognize_type(in));
  if (in.eof()) return {};
  if (!in.skip_punct(';')) {
    Lookahead look(in);
    look.peek_punct(';');
    look.peek_punct(']');
    return look.error();
  }
  KALMO_CHECK(recognize_expr(in));
  if (!in.eof()) return in.error("unexpected token");
  return {};
}

// `&'a mut T`, `&pin mut T`; `&&T` arrives as two `&`, two references.
Status reference_type(Cursor& c) {
  c.advance();
  if (peek_any_lifetime(c)) KALMO_CHECK(recognize_lifetime(c));
  // `&pin mut T`, `&pin const T`.
  if (peek_pin(c)) {
    c.advance(2);
  } else {
    c.skip_keyword("mut");
  }
  return type(c, AllowPlus::No, nullptr);
}

// `*const T`, `*mut T`.
Status pointer_type(Cursor& c) {
  c.advance();
  Lookahead look(c);
  if (!look.peek_keyword("const") && !look.peek_keyword("mut")) {
    return look.error();
  }
  c.advance();
  return type(c, AllowPlus::No, nullptr);
}

// The name of a function pointer parameter, as rustc recognises one: an
// identifier (or `_`, `self`), possibly behind `&`, `&&` or `mut`, followed
// by a single `:`. Returns the number of trees before the colon, or 0.
// rustc reads such patterns here and rejects all but names after parsing.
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

// The parameters of a function pointer: `u8`, `a: u8`, `_: u8`,
// `#[attr] u8`, a C variadic `...` or `args: ...`.
Status bare_fn_params(const TokenTree& paren) {
  Cursor in(paren.stream(), paren.span());
  return comma_separated<ListEnd::Group>(
      in, "expected `,`", [](Cursor& in) KALMO_LAMBDA_INLINE -> Status {
        KALMO_CHECK(recognize_outer_attrs(in));
        if (size_t n = bare_fn_arg_name_length(in)) {
          in.advance(n + 1);
        }
        if (in.skip_op("...")) return {};
        return recognize_type(in);
      });
}

// `unsafe extern "C" fn(a: u8, ...) -> u8`, after any `for<…>`.
Status bare_fn(Cursor& c) {
  c.skip_keyword("unsafe");
  if (c.peek_keyword("extern")) KALMO_CHECK(recognize_abi(c));
  if (!c.skip_keyword("fn")) {
    Lookahead look(c);
    look.peek_keyword("fn");
    return look.error();
  }
  if (!c.peek_group(Delimiter::Parenthesis)) {
    Lookahead look(c);
    look.peek_group(Delimiter::Parenthesis);
    return look.error();
  }
  KALMO_CHECK(bare_fn_params(c.next()));
  return recognize_return_type(c, /*allow_bounds=*/false);
}

bool peek_bare_fn(const Cursor& c) {
  return c.peek_keyword("fn") || c.peek_keyword("unsafe") ||
         c.peek_keyword("extern");
}

// A path type (`Vec<u8>`, `Self`, `<T as Tr>::X`), a macro invocation
// `m!(…)`, or a bare trait object `Trait + Send` that starts with a path.
Status path_type(Cursor& c, AllowPlus allow_plus, PathShape* shape) {
  PathShape path;
  KALMO_CHECK(recognize_qualified_path(c, PathStyle::Type, &path));
  if (!path.qualified && c.peek_punct('!') && c.remaining() >= 2 &&
      c.peek(1)->is_group() && c.peek(1)->delimiter() != Delimiter::None) {
    // rustc reads generic arguments on a macro path and rejects them
    // after parsing.
    c.advance(2);
    return {};
  }
  if (allow_plus == AllowPlus::Yes && c.peek_punct('+') && !path.qualified) {
    return bare_trait_object_rest(c);
  }
  if (shape) *shape = path;
  return {};
}

Status type(Cursor& c, AllowPlus allow_plus, PathShape* shape) {
  KALMO_GUARD_DEPTH(c);
  const TokenTree* t = c.peek();
  if (t && t->is_group()) {
    switch (t->delimiter()) {
      case Delimiter::Parenthesis:
        // `(Trait) + Send`: a parenthesised bound starting a bare trait
        // object.
        if (allow_plus == AllowPlus::Yes && c.peek_punct('+', 1)) {
          Cursor fork = c;
          KALMO_CHECK(recognize_bound(fork));
          c = fork;
          return bare_trait_object_rest(c);
        }
        return paren_type(c);
      case Delimiter::Bracket:
        return bracket_type(c);
      case Delimiter::None:
        return group_type(c);
      case Delimiter::Brace:
        break;
    }
  }
  if (c.skip_punct('!')) return {};  // `!`
  if (c.peek_punct('&')) return reference_type(c);
  if (c.peek_punct('*')) return pointer_type(c);
  if (c.peek_punct('<')) return path_type(c, allow_plus, shape);
  if (c.skip_keyword("_")) return {};  // `_`
  // `unsafe<'a> &'a T`: a type under an unsafe binder.
  if (c.peek_keyword("unsafe") && c.peek_punct('<', 1)) {
    KALMO_CHECK(recognize_bound_lifetimes(c, "unsafe"));
    return recognize_type(c);
  }
  if (peek_bare_fn(c)) return bare_fn(c);
  if (c.peek_keyword("for")) {
    Cursor fork = c;
    KALMO_CHECK(recognize_bound_lifetimes(fork));
    if (peek_bare_fn(fork)) {
      c = fork;
      return bare_fn(c);
    }
    // `for<'a> Trait<'a>`: a bare trait object.
    return object_bounds(c, allow_plus);
  }
  // `?Sized`, `'a + Trait`: bare trait objects.
  if (c.peek_punct('?') || peek_any_lifetime(c)) {
    return object_bounds(c, allow_plus);
  }
  // `impl Trait + 'a + use<'a>`, `dyn Trait + Send`.
  if (c.skip_keyword("impl") || c.skip_keyword("dyn")) {
    return object_bounds(c, allow_plus);
  }
  if (peek_path_start(c)) return path_type(c, allow_plus, shape);
  Lookahead look(c);
  look.expect("type");
  if (t && t->is_ident() && !t->is_raw() && is_keyword(t->text())) {
    return c.error(concat({"expected type, found keyword ", describe(*t)}));
  }
  return look.error();
}

}  // namespace type_grammar

Status recognize_type(Cursor& c, PathShape* path) {
  return type_grammar::type(c, type_grammar::AllowPlus::Yes, path);
}

Status recognize_type_no_bounds(Cursor& c) {
  return type_grammar::type(c, type_grammar::AllowPlus::No, nullptr);
}

Status recognize_abi(Cursor& c) {
  if (!c.skip_keyword("extern")) return c.error("expected `extern`");
  // `extern $abi` with a `$abi:literal`: the literal in its invisible
  // group.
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
    c.advance();
  }
  return {};
}

Status recognize_return_type(Cursor& c, bool allow_bounds) {
  if (!c.skip_op("->")) return {};
  return allow_bounds ? recognize_type(c) : recognize_type_no_bounds(c);
}

}  // namespace kalmo::syntax
