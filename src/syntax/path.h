#pragma once

#ifndef KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_OWNER_PATH
#endif

// Paths in their three forms: type paths (`::a::b<T, Item = u8>`,
// `Fn(A) -> B`), expression paths (turbofish `a::b::<T>`) and module paths
// (attribute names: no generic arguments); qualified paths
// `<T as Trait>::X`; lifetimes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/fwd.h"
#include "syntax/punctuated.h"
#include "tokens/result.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

// The larger nodes declare their special members here and define them in
// path.cpp: each is then compiled once, as a call wherever a node is moved,
// copied or destroyed, instead of inline in every function that does so.
// Nodes are copy-constructible but not copy-assignable (see box.h).

// `'a`, `'static`, `'_`: a joint `'` and an identifier.
struct Lifetime {
  TokenTree apostrophe;
  TokenTree ident;
  // A `$l:lifetime` fragment: its invisible group, which prints as it came;
  // `apostrophe` and `ident` are the trees inside.
  std::optional<TokenTree> group = {};

  // The name without the apostrophe: "a", "static", "_".
  const std::string& name() const { return ident.text(); }
  void to_tokens(TokenBuilder& out) const;
};

struct GenericArgument;

// `<T, 'a, N, Item = u8>`; with `colon2` the turbofish form `::<…>`.
struct AngleBracketedArgs {
  std::optional<OpToken> colon2;
  TokenTree lt;
  Punctuated<GenericArgument> args;
  TokenTree gt;

  void to_tokens(TokenBuilder& out) const;
};

// `-> T` of a function, a function pointer or the `Fn(A) -> B` sugar.
struct ReturnType {
  OpToken arrow;
  Box<Type> ty;

  void to_tokens(TokenBuilder& out) const;
};

// `(A, B) -> C` of the `Fn` sugar. The group prints as read; `inputs` are
// its parsed contents.
struct ParenthesizedArgs {
  TokenTree paren;
  Punctuated<Type> inputs;
  std::optional<ReturnType> output;
  // `method(..)`: return type notation, a group holding only `..`.
  bool return_type_notation = false;

  void to_tokens(TokenBuilder& out) const;
};

// `Item = u8`, `Item<'a> = &'a u8`, `N = 3` (associated type or const
// equality), `Item: Clone + 'a` (associated type bound).
struct AssocArg {
  TokenTree ident;
  std::optional<AngleBracketedArgs> generics;
  // `method(..): Send`, `method(u8): Tr`: parenthesized arguments instead.
  std::optional<ParenthesizedArgs> paren_args;
  // `=` or `:`.
  TokenTree eq_or_colon;
  // After `=`: a type, or a const argument (literal, `-` literal, block).
  std::optional<Box<Type>> ty;
  std::optional<Box<Expr>> value;
  // After `:`.
  Punctuated<TypeParamBound> bounds;

  bool is_bound() const { return eq_or_colon.is_punct(':'); }
  void to_tokens(TokenBuilder& out) const;
};

// One generic argument: a lifetime, a type (a lone identifier is parsed as
// a type even when it names a constant), a const argument (literal, `-`
// literal or block expression, as an `Expr`), or an associated item.
struct GenericArgument {
  GenericArgument();
  GenericArgument(GenericArgument&&) noexcept;
  GenericArgument(const GenericArgument&);
  GenericArgument& operator=(GenericArgument&&) noexcept;
  GenericArgument& operator=(const GenericArgument&) = delete;
  ~GenericArgument();

  enum class Kind { Lifetime, Type, Const, Assoc };
  Kind kind = Kind::Type;
  std::optional<Lifetime> lifetime;
  std::optional<Box<Type>> ty;
  std::optional<Box<Expr>> value;
  std::optional<AssocArg> assoc;

  void to_tokens(TokenBuilder& out) const;
};

// What follows a path segment's identifier.
struct PathArguments {
  PathArguments();
  PathArguments(PathArguments&&) noexcept;
  PathArguments(const PathArguments&);
  PathArguments& operator=(PathArguments&&) noexcept;
  PathArguments& operator=(const PathArguments&) = delete;
  ~PathArguments();

  enum class Kind { None, AngleBracketed, Parenthesized };
  Kind kind = Kind::None;
  std::optional<AngleBracketedArgs> angle;
  std::optional<ParenthesizedArgs> paren;

  bool empty() const { return kind == Kind::None; }
  void to_tokens(TokenBuilder& out) const;
};

struct PathSegment {
  // An identifier (possibly raw) or `self`, `Self`, `super`, `crate`,
  // `$crate`.
  TokenTree ident;
  PathArguments arguments;

  void to_tokens(TokenBuilder& out) const;
};

struct Path {
  Path();
  Path(Path&&) noexcept;
  Path(const Path&);
  Path& operator=(Path&&) noexcept;
  Path& operator=(const Path&) = delete;
  ~Path();

  std::optional<OpToken> leading_colon;
  Punctuated<PathSegment, OpToken> segments;

  // One segment, no leading `::`, no arguments, with this text (compared
  // without any `r#`).
  bool is_ident(std::string_view text) const;
  // The identifier of the only segment when the path is a single
  // identifier (no leading `::`, one segment, no arguments), else nullptr.
  const TokenTree* get_ident() const;
  void to_tokens(TokenBuilder& out) const;
};

// The `<T as Trait>` of a qualified path. The trait's segments are the
// first `position` segments of the accompanying `Path`; the separator after
// them prints after `gt`.
struct QSelf {
  TokenTree lt;
  Box<Type> ty;
  std::optional<TokenTree> as_token;
  size_t position = 0;
  TokenTree gt;
};

// A path that may be qualified: `<T as Trait>::Assoc`, `<[u8]>::len`, or a
// plain path.
struct QualifiedPath {
  QualifiedPath();
  QualifiedPath(std::optional<QSelf> qself, Path path);
  QualifiedPath(QualifiedPath&&) noexcept;
  QualifiedPath(const QualifiedPath&);
  QualifiedPath& operator=(QualifiedPath&&) noexcept;
  QualifiedPath& operator=(const QualifiedPath&) = delete;
  ~QualifiedPath();

  std::optional<QSelf> qself;
  Path path;

  void to_tokens(TokenBuilder& out) const;
};

enum class PathStyle {
  Type,  // `a::b<T>`, `a::b::<T>`, `Fn(A) -> B`
  Expr,  // `a::b::<T>` only
  Mod,   // no generic arguments at all
};

Result<Lifetime> parse_lifetime(Cursor& c);

// A path in the given style, with an optional leading `::`.
Result<Path> parse_path(Cursor& c, PathStyle style);
// The three styles by name. (Defined out of line: node types are still
// incomplete here.)
Result<Path> parse_type_path(Cursor& c);
Result<Path> parse_expr_path(Cursor& c);
Result<Path> parse_mod_path(Cursor& c);
// `<T as Trait>::rest` or `<T>::rest` (the rest in the given style), or a
// plain path in that style.
Result<QualifiedPath> parse_qualified_path(Cursor& c, PathStyle style);

// `<…>` generic arguments at the cursor (the cursor is on `<`; for the
// turbofish, on `::` followed by `<`). A closing `>` that is joint with a
// following `>` or `=` is taken alone.
Result<AngleBracketedArgs> parse_angle_bracketed_args(Cursor& c,
                                                      PathStyle style);

// A const generic argument or default: a literal, `-` and a literal, a
// block or `true`/`false`, taken as an expression on its own so that
// nothing after it is read.
Result<Box<Expr>> parse_const_arg(Cursor& c);
// Whether the cursor is on a token that can start a const argument.
bool peek_const_arg(const Cursor& c);

// Whether the cursor is on a token that can start a path segment or a
// leading `::`.
bool peek_path_start(const Cursor& c);
// Whether the cursor can start a path of an expression or a pattern: `::`,
// the `<` of a qualified path, or a path segment identifier.
bool peek_expr_path_start(const Cursor& c);

}  // namespace kalmo::syntax

#ifdef KALMO_SYNTAX_OWNER_PATH
#undef KALMO_SYNTAX_OWNER_PATH
#undef KALMO_SYNTAX_BUSY
#include "syntax/all_nodes.h"
#endif
