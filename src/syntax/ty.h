#pragma once

#ifndef KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_OWNER_TY
#endif

// Types: every form rustc's parser accepts in a type position, except the
// bare trait objects of the 2015 edition.

#include <optional>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/attr.h"
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/fwd.h"
#include "syntax/generics.h"
#include "syntax/one_of.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"
#include "tokens/result.h"

namespace kalmo::syntax {

// `extern` with an optional ABI string: `extern "C"`.
struct Abi {
  TokenTree extern_token;
  std::optional<TokenTree> name;

  void to_tokens(TokenBuilder& out) const;
};

// `&'a mut T`.
struct TypeReference {
  TokenTree and_token;
  std::optional<Lifetime> lifetime;
  // `&pin mut T`, `&pin const T`: `pin`, and `mut` or `const`.
  std::optional<TokenTree> pin_token;
  std::optional<TokenTree> mut_token;
  Box<Type> elem;
};

// `*const T`, `*mut T`.
struct TypePtr {
  TokenTree star;
  TokenTree const_or_mut;
  Box<Type> elem;
};

// `[T]`. The group prints as read.
struct TypeSlice {
  TokenTree bracket;
  Box<Type> elem;
};

// `[T; N]`. The group prints as read.
struct TypeArray {
  TokenTree bracket;
  Box<Type> elem;
  TokenTree semi;
  Box<Expr> len;
};

// `()`, `(T,)`, `(A, B)`. The group prints as read.
struct TypeTuple {
  TokenTree paren;
  Punctuated<Type> elems;
};

// `(T)`. The group prints as read.
struct TypeParen {
  TokenTree paren;
  Box<Type> elem;
};

// A type in an invisible group (a `$t:ty` substitution).
struct TypeGroup {
  TokenTree group;
  Box<Type> elem;
};

// A parameter of a function pointer: `u8`, `a: u8`, `_: u8`, `#[attr] u8`,
// a C variadic `...` or `args: ...`. The parser takes `mut a: u8` and
// `&a: u8` too (rustc reads such patterns here and rejects them after
// parsing), so the name is kept as the trees before the colon.
struct BareFnArg {
  std::vector<Attribute> attrs;
  std::vector<TokenTree> name;
  std::optional<TokenTree> colon;
  std::optional<Box<Type>> ty;
  std::optional<OpToken> dots;  // the variadic `...` in place of a type

  bool is_variadic() const { return dots.has_value(); }
  void to_tokens(TokenBuilder& out) const;
};

// `for<'a> unsafe extern "C" fn(a: &'a u8, ...) -> u8`. The parameter group
// prints as read; `inputs` are its contents.
struct TypeBareFn {
  std::optional<BoundLifetimes> lifetimes;
  std::optional<TokenTree> unsafe_token;
  std::optional<Abi> abi;
  TokenTree fn_token;
  TokenTree paren;
  Punctuated<BareFnArg> inputs;
  std::optional<ReturnType> output;
};

// `impl Trait + 'a + use<'a>`.
struct TypeImplTrait {
  TokenTree impl_token;
  Bounds bounds;
};

// `dyn Trait + Send`; without `dyn`, the bare trait objects that the
// parser still reads (`Trait + Send`, `?Sized`, `for<'a> Tr<'a>`), which
// the compiler rejects after parsing.
struct TypeTraitObject {
  std::optional<TokenTree> dyn_token;
  Bounds bounds;
};

// `unsafe<'a> &'a T`: a type under an unsafe binder.
struct TypeUnsafeBinder {
  BoundLifetimes binder;
  Box<Type> inner;
};

// `!`.
struct TypeNever {
  TokenTree bang;
};

// `_`.
struct TypeInfer {
  TokenTree underscore;
};

// `m!(…)`, `m![…]`, `m!{…}`.
struct TypeMacro {
  Path path;
  TokenTree bang;
  TokenTree group;
};

struct Type {
  // A path type (`Vec<u8>`, `Self`, `<T as Tr>::X`) is a QualifiedPath.
  using Node =
      OneOf<QualifiedPath, TypeReference, TypePtr, TypeSlice, TypeArray,
            TypeTuple, TypeParen, TypeGroup, TypeBareFn, TypeImplTrait,
            TypeTraitObject, TypeNever, TypeInfer, TypeMacro, TypeUnsafeBinder>;

  template <typename T>
  requires Node::is_alternative<T> Type(T node)
      : node(std::move(node)) {}  // NOLINT: any alternative
  Type(Type&&) noexcept;
  Type(const Type&);
  Type& operator=(Type&&) noexcept;
  Type& operator=(const Type&) = delete;
  ~Type();

  Node node;

  template <typename T>
  const T* get() const {
    return node.get_if<T>();
  }
  void to_tokens(TokenBuilder& out) const;
};

// A full type: `impl A + B`, `dyn A + B` take every bound. `impl` and
// `dyn` without bounds are read too (the compiler rejects them after
// parsing).
Result<Type> parse_type(Cursor& c);
// A type where `+` may not follow (after `&`, `*const`, `as`, `->` of
// function pointers and closures): `impl`/`dyn` take a single bound.
Result<Type> parse_type_no_bounds(Cursor& c);
// `extern` and an optional ABI string (the cursor is on `extern`).
Result<Abi> parse_abi(Cursor& c);
// `-> Type` when the cursor is on `->`, else nullopt. With
// `allow_bounds` false the type is parsed as by `parse_type_no_bounds`.
Result<std::optional<ReturnType>> parse_return_type(Cursor& c,
                                                    bool allow_bounds);

}  // namespace kalmo::syntax

#ifdef KALMO_SYNTAX_OWNER_TY
#undef KALMO_SYNTAX_OWNER_TY
#undef KALMO_SYNTAX_BUSY
#include "syntax/all_nodes.h"
#endif
