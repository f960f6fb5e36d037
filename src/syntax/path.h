#pragma once

// Paths in their three forms: type paths (`::a::b<T, Item = u8>`,
// `Fn(A) -> B`), expression paths (turbofish `a::b::<T>`) and module paths
// (attribute names: no generic arguments); qualified paths
// `<T as Trait>::X`; lifetimes.
//
// The grammar is recognised: the functions below step over a path and fail
// with rustc's message where it is not one. `Path` is kept where a macro
// reads one: the names of attributes and of attribute arguments, `pub(in
// …)` and the `crate` option.

#include <type_traits>

#include "builder/result.h"
#include "syntax/cursor.h"
#include "syntax/token_range.h"
#include "tokens/arena_list.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

struct PathSegment {
  // An identifier (possibly raw) or `self`, `Self`, `super`, `crate`,
  // `$crate`.
  TokenTree ident;
  // `<T>`, `::<T>` or `(A) -> B` as read; empty when there are none.
  TokenRange arguments;
};

// Trivially copyable, like the tokens it points to.
struct Path {
  // The whole path as read; this is what prints.
  TokenRange tokens;
  bool leading_colon = false;
  ArenaList<PathSegment> segments;

  // One segment, no leading `::`, no arguments, with this text (compared
  // without any `r#`).
  bool is_ident(Str text) const;
  // The identifier of the only segment when the path is a single
  // identifier (no leading `::`, one segment, no arguments), else nullptr.
  const TokenTree* get_ident() const;
  void to_tokens(TokenBuilder& out) const { tokens.to_tokens(out); }
};
static_assert(std::is_trivially_copyable_v<Path>);

enum class PathStyle {
  Type,  // `a::b<T>`, `a::b::<T>`, `Fn(A) -> B`
  Expr,  // `a::b::<T>` only
  Mod,   // no generic arguments at all
};

// What a path recogniser saw, for the callers that decide by it.
struct PathShape {
  // `<T as Trait>::X` or `<T>::X`.
  bool qualified = false;
  // A lone plain identifier with no arguments or with `<…>` ones (not a
  // turbofish), no `::` before it: `Item`, `Item<'a>`, the name of an
  // associated item in `Item = u8`.
  bool assoc_name = false;
};

// ---- Grammar ---------------------------------------------------------------

// `'a`: a joint `'` and an identifier.
Status recognize_lifetime(Cursor& c);
// A path in the given style, with an optional leading `::`; `out` (when
// given, empty) receives its segments.
Status recognize_path(Cursor& c, PathStyle style, Path* out = nullptr,
                      PathShape* shape = nullptr);
// `<T as Trait>::rest` or `<T>::rest` (the rest in the given style), or a
// plain path in that style.
Status recognize_qualified_path(Cursor& c, PathStyle style,
                                PathShape* shape = nullptr);
// `<…>` generic arguments at the cursor (the cursor is on `<`; for the
// turbofish, on `::` followed by `<`). A closing `>` that is joint with a
// following `>` or `=` is taken alone.
Status recognize_generic_args(Cursor& c);
// A const generic argument or default: a literal, `-` and a literal, a
// block or `true`/`false`, taken as an expression on its own so that
// nothing after it is read.
Status recognize_const_arg(Cursor& c);

// Whether the cursor is on a token that can start a const argument.
bool peek_const_arg(const Cursor& c);
// Whether the cursor is on a token that can start a path segment or a
// leading `::`.
bool peek_path_start(const Cursor& c);
// Whether the cursor can start a path of an expression or a pattern: `::`,
// the `<` of a qualified path, or a path segment identifier.
bool peek_expr_path_start(const Cursor& c);

// ---- Nodes -----------------------------------------------------------------

Result<Path> parse_path(Cursor& c, PathStyle style);
// The three styles by name.
Result<Path> parse_type_path(Cursor& c);
Result<Path> parse_mod_path(Cursor& c);

}  // namespace kalmo::syntax
