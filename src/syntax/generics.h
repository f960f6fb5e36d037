#pragma once

#ifndef KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_OWNER_GENERICS
#endif

// Generic parameters `<'a: 'b, T: Clone + ?Sized = u8, const N: usize = 3>`,
// bounds (`Clone`, `?Sized`, `'a`, `for<'b> Fn(&'b u8)`, `use<'a, T>`) and
// where clauses.

#include <optional>
#include <string_view>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/attr.h"
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/fwd.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"
#include "tokens/result.h"

namespace kalmo::syntax {

// The larger nodes declare their special members here and define them in
// generics.cpp: each is then compiled once, as a call wherever a node is moved,
// copied or destroyed, instead of inline in every function that does so.
// Nodes are copy-constructible but not copy-assignable (see box.h).

struct GenericParam;

// `for<'a, 'b>`.
struct BoundLifetimes {
  // `for`, or the `unsafe` of an unsafe binder type `unsafe<'a> &'a T`.
  TokenTree for_token;
  TokenTree lt;
  Punctuated<GenericParam> params;
  TokenTree gt;

  void to_tokens(TokenBuilder& out) const;
};

// `Clone`, `?Sized`, `for<'a> Fn(&'a u8) -> u8`, `(Tr)`. When `paren` is
// set the bound was written in parentheses, or came in the invisible group
// of a `$b:path` substitution: the group prints as read and the other
// fields are its parsed contents.
struct TraitBound {
  TraitBound();
  TraitBound(TraitBound&&) noexcept;
  TraitBound(const TraitBound&);
  TraitBound& operator=(TraitBound&&) noexcept;
  TraitBound& operator=(const TraitBound&) = delete;
  ~TraitBound();

  std::optional<TokenTree> paren;
  std::optional<BoundLifetimes> lifetimes;
  // `const`, `[const]` (one bracket group) or `~const` (two trees).
  std::vector<TokenTree> constness;
  std::optional<TokenTree> asyncness;
  // `?Sized`
  std::optional<TokenTree> question;
  // `!Copy`, a negative bound.
  std::optional<TokenTree> bang;
  Path path;

  void to_tokens(TokenBuilder& out) const;
};

// One entry of `use<'a, T, Self>`.
struct CapturedParam {
  std::optional<Lifetime> lifetime;
  std::optional<TokenTree> ident;

  void to_tokens(TokenBuilder& out) const;
};

// `use<'a, T>`: precise capturing.
struct PreciseCapture {
  TokenTree use_token;
  TokenTree lt;
  Punctuated<CapturedParam> params;
  TokenTree gt;

  void to_tokens(TokenBuilder& out) const;
};

struct TypeParamBound {
  TypeParamBound();
  TypeParamBound(TypeParamBound&&) noexcept;
  TypeParamBound(const TypeParamBound&);
  TypeParamBound& operator=(TypeParamBound&&) noexcept;
  TypeParamBound& operator=(const TypeParamBound&) = delete;
  ~TypeParamBound();

  enum class Kind { Trait, Lifetime, PreciseCapture };
  Kind kind = Kind::Trait;
  std::optional<TraitBound> trait;
  std::optional<Lifetime> lifetime;
  std::optional<PreciseCapture> capture;

  void to_tokens(TokenBuilder& out) const;
};

// `+`-separated; a trailing `+` is allowed.
using Bounds = Punctuated<TypeParamBound>;

// `'a: 'b + 'c`.
struct LifetimeParam {
  Lifetime lifetime;
  std::optional<TokenTree> colon;
  Punctuated<Lifetime> bounds;

  void to_tokens(TokenBuilder& out) const;
};

// `T: Clone + 'a = Default`.
struct TypeParam {
  TokenTree ident;
  std::optional<TokenTree> colon;
  Bounds bounds;
  std::optional<TokenTree> eq;
  std::optional<Box<Type>> default_type;

  void to_tokens(TokenBuilder& out) const;
};

// `const N: usize = 3` (the default a block, an identifier or an
// optionally negated literal, kept as an `Expr`).
struct ConstParam {
  TokenTree const_token;
  TokenTree ident;
  TokenTree colon;
  Box<Type> ty;
  std::optional<TokenTree> eq;
  std::optional<Box<Expr>> default_value;

  void to_tokens(TokenBuilder& out) const;
};

struct GenericParam {
  GenericParam();
  GenericParam(GenericParam&&) noexcept;
  GenericParam(const GenericParam&);
  GenericParam& operator=(GenericParam&&) noexcept;
  GenericParam& operator=(const GenericParam&) = delete;
  ~GenericParam();

  enum class Kind { Lifetime, Type, Const };
  std::vector<Attribute> attrs;
  Kind kind = Kind::Type;
  std::optional<LifetimeParam> lifetime;
  std::optional<TypeParam> type;
  std::optional<ConstParam> constant;

  void to_tokens(TokenBuilder& out) const;
};

// `<…>` after an item's name, or nothing (`lt` and `gt` absent).
struct Generics {
  Generics();
  Generics(Generics&&) noexcept;
  Generics(const Generics&);
  Generics& operator=(Generics&&) noexcept;
  Generics& operator=(const Generics&) = delete;
  ~Generics();

  std::optional<TokenTree> lt;
  Punctuated<GenericParam> params;
  std::optional<TokenTree> gt;

  bool empty() const { return !lt; }
  void to_tokens(TokenBuilder& out) const;
};

// `'a: 'b + 'c`.
struct LifetimePredicate {
  Lifetime lifetime;
  TokenTree colon;
  Punctuated<Lifetime> bounds;
};

// `for<'a> F: Fn(&'a u8)`, `Vec<T>: Clone`, `T:` (empty bounds).
struct TypePredicate {
  std::optional<BoundLifetimes> lifetimes;
  Box<Type> bounded_ty;
  TokenTree colon;
  Bounds bounds;
};

// `T = U`, `T == U`: equality predicates, which the parser reads and the
// compiler rejects afterwards.
struct EqPredicate {
  std::optional<BoundLifetimes> lifetimes;
  Box<Type> lhs;
  OpToken eq;
  Box<Type> rhs;
};

struct WherePredicate {
  WherePredicate();
  WherePredicate(WherePredicate&&) noexcept;
  WherePredicate(const WherePredicate&);
  WherePredicate& operator=(WherePredicate&&) noexcept;
  WherePredicate& operator=(const WherePredicate&) = delete;
  ~WherePredicate();

  enum class Kind { Lifetime, Type, Eq };
  // `where #[cfg(x)] T: Copy`.
  std::vector<Attribute> attrs;
  Kind kind = Kind::Type;
  std::optional<LifetimePredicate> lifetime;
  std::optional<TypePredicate> type;
  std::optional<EqPredicate> eq;

  void to_tokens(TokenBuilder& out) const;
};

// `where T: Clone, 'a: 'b,`; a bare `where` is allowed.
struct WhereClause {
  TokenTree where_token;
  Punctuated<WherePredicate> predicates;

  void to_tokens(TokenBuilder& out) const;
};

// Optional `<…>`: empty `Generics` when the cursor is not on `<`.
Result<Generics> parse_generics(Cursor& c);
// Optional `where …`: nullopt when the cursor is not on `where`. Stops
// before a `{` or `;` that is not part of a predicate.
Result<std::optional<WhereClause>> parse_where_clause(Cursor& c);
// `for<…>` (the cursor is on `for`), or `unsafe<…>` with `keyword`
// "unsafe".
Result<BoundLifetimes> parse_bound_lifetimes(Cursor& c,
                                             std::string_view keyword = "for");
// One or more bounds separated by `+` (a trailing `+` allowed); with
// `allow_empty`, zero bounds are accepted too (`T:` in a where clause).
Result<Bounds> parse_bounds(Cursor& c, bool allow_empty);
Result<TypeParamBound> parse_type_param_bound(Cursor& c);
// Whether a bound can start at the cursor: a lifetime, `?`, `for`, `(`,
// an invisible group, `use` or a path.
bool peek_bound_start(const Cursor& c);
// `'b + 'c` after a lifetime's `:`; possibly empty.
Result<Punctuated<Lifetime>> parse_lifetime_bounds(Cursor& c);

}  // namespace kalmo::syntax

#ifdef KALMO_SYNTAX_OWNER_GENERICS
#undef KALMO_SYNTAX_OWNER_GENERICS
#undef KALMO_SYNTAX_BUSY
#include "syntax/all_nodes.h"
#endif
