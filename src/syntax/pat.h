#pragma once

// Patterns: the node types, the two parse entries, and printing.
//
// Patterns are nodes: the select pattern cleaner edits them. Every node
// keeps the tokens it was read from; the parts that nothing edits (paths,
// range bounds, types) are kept as the trees they were read from. Patterns that
// hold sub-patterns inside a group (tuples, slices, tuple structs, structs,
// parentheses) keep the group token for its delimiter and span, but print
// their parsed elements, so a pattern edited in place (as the select pattern
// cleaner does) prints the edited form with every remaining token's span.

#include <optional>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/attr.h"
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/one_of.h"
#include "syntax/punctuated.h"
#include "syntax/token_range.h"
#include "tokens/result.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

struct Pat;

// `ref mut name @ sub`. `binding_mode` holds the keywords before the name
// in source order: `ref`, `mut`, `ref mut`, or the unstable `mut ref` and
// `mut ref mut` that the parser also reads.
struct PatIdent {
  std::vector<TokenTree> binding_mode;
  TokenTree ident;
  std::optional<TokenTree> at;
  std::optional<Box<Pat>> subpat;

  bool by_ref() const;
  bool is_mut() const;
};

// `_`
struct PatWild {
  TokenTree underscore;
};

// `..` in a tuple, tuple-struct or slice pattern.
struct PatRest {
  OpToken dots;
};

// `1`, `-1`, `b'a'`, `"s"`, `true`: the optional `-` and the literal token.
struct PatLit {
  std::optional<TokenTree> minus;
  TokenTree token;
};

enum class RangeLimits {
  HalfOpen,  // `..`
  Closed,    // `..=`
  Obsolete,  // `...`, rejected by the 2021 edition but still parsed
};

// `a..=b`, `a..b`, `a..`, `..=b`, `..b`. A bound is a literal, a negated
// literal (`-5`) or a path; an absent bound is empty.
struct PatRange {
  TokenRange start;
  RangeLimits limits = RangeLimits::HalfOpen;
  OpToken op;
  TokenRange end;
};

// `None`, `a::B`, `<T as Trait>::C`
struct PatPath {
  TokenRange path;
};

// `Some(a, ..)`: the group supplies the delimiter and its span; `elems`
// are printed inside it.
struct PatTupleStruct {
  TokenRange path;
  TokenTree paren;
  Punctuated<Pat> elems;
};

// One field of a struct pattern: `name: pat`, `0: pat`, or the shorthand
// `ref mut name` (no member and no colon; `pat` is then a `PatIdent`).
struct FieldPat {
  std::vector<Attribute> attrs;
  std::optional<TokenTree> member;
  std::optional<TokenTree> colon;
  Box<Pat> pat;

  void to_tokens(TokenBuilder& out) const;
};

// `P { a, b: pat, ref mut c, .. }`: `rest` holds the two dots of a final
// `..` (which takes no attributes and no comma after it).
struct PatStruct {
  TokenRange path;
  TokenTree brace;
  Punctuated<FieldPat> fields;
  std::optional<OpToken> rest;
};

// `(a, b)`, `(a,)`, `()`, `(..)`
struct PatTuple {
  TokenTree paren;
  Punctuated<Pat> elems;
};

// `(pat)`: one pattern in parentheses without a comma.
struct PatParen {
  TokenTree paren;
  Box<Pat> inner;
};

// `[a, b, rest @ ..]`
struct PatSlice {
  TokenTree bracket;
  Punctuated<Pat> elems;
};

// `&pat`, `&mut pat`. A joint `&&` pair is two nested reference patterns.
struct PatRef {
  TokenTree ampersand;
  // `&pin mut x`, `&pin const x`: `pin`, and `mut` or `const`.
  std::optional<TokenTree> pin;
  std::optional<TokenTree> mutability;
  Box<Pat> inner;
};

// `A | B | C`, with the optional leading `|` (top level of `match` arms and
// `let` conditions, or inside groups).
struct PatOr {
  std::optional<TokenTree> leading_vert;
  Punctuated<Pat> cases;
};

// `m!(…)`, `m![…]`, `m! {…}`
struct PatMacro {
  TokenRange path;
  TokenTree bang;
  TokenTree group;
};

// `box pat` (unstable, but the parser reads it).
struct PatBox {
  TokenTree box_token;
  Box<Pat> inner;
};

// `pat: Type`, as in closure and function parameters.
struct PatType {
  Box<Pat> pat;
  TokenTree colon;
  TokenRange ty;
};

// A pattern in an invisible group, as a macro_rules substitution (`$p:pat`)
// hands it over: read through, and printed back in its group.
struct PatGroup {
  TokenTree group;
  Box<Pat> inner;
};

// Tokens kept as they are: an invisible group whose contents are not a
// pattern this parser reads.
struct PatVerbatim {
  TokenStream tokens;
};

struct Pat {
  using Node =
      OneOf<PatIdent, PatWild, PatRest, PatLit, PatRange, PatPath,
            PatTupleStruct, PatStruct, PatTuple, PatParen, PatSlice, PatRef,
            PatOr, PatMacro, PatBox, PatType, PatGroup, PatVerbatim>;

  template <typename T>
  requires Node::is_alternative<T> Pat(T node)
      : node(std::move(node)) {}  // NOLINT: any alternative
  Pat(Pat&&) noexcept;
  Pat(const Pat&) = delete;
  Pat& operator=(Pat&&) noexcept;
  Pat& operator=(const Pat&) = delete;
  ~Pat();

  Node node;

  template <typename T>
  T* get_if() {
    return node.get_if<T>();
  }
  template <typename T>
  const T* get_if() const {
    return node.get_if<T>();
  }

  void to_tokens(TokenBuilder& out) const;
};

// The same two, keeping nothing: where a pattern may stand but nothing
// reads it (`let`, `for`, `match` arms and closure parameters in
// expressions, function parameters).
Status recognize_pat(Cursor& c);
Status recognize_pat_no_top_alt(Cursor& c);

// A pattern as in `match` arms and `let` conditions: top-level alternatives
// `A | B` and a leading `|` are allowed.
Result<Pat> parse_pat(Cursor& c);

// A single pattern as in function and closure parameters: a leading `|`
// fails, and a `|` after the pattern is not consumed.
Result<Pat> parse_pat_no_top_alt(Cursor& c);

}  // namespace kalmo::syntax
