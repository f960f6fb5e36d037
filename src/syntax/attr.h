#pragma once

// Attributes `#[…]` and `#![…]`, and the attribute argument list of
// `#[kalmo::main(…)]`: `flavor = "current_thread", worker_threads = 4`.

#include <type_traits>

#include "builder/result.h"
#include "builder/token_builder.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "syntax/token_range.h"
#include "tokens/optional.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

// Attributes and argument items are nodes: the macros read their paths
// and values. A value is an expression, kept as the trees it was read
// from (see expr.h for what can be asked of one).

// A meta item or an attribute argument:
//   Path       `test`, `a::b`
//   List       `derive(Debug)`, `a[…]`, `a{…}` (the group as read)
//   NameValue  `doc = "text"`, `worker_threads = 4`
// Trivially copyable, like the tokens it points to.
struct AttrArg {
  enum class Kind { Path, List, NameValue };
  Kind kind = Kind::Path;
  // Module-style: no generic arguments.
  Path path;
  // A `$name:path` substitution before `=` or a group: its invisible group,
  // which prints in place of `path`, its contents.
  Optional<TokenTree> path_group;
  Optional<TokenTree> group;
  Optional<TokenTree> eq;
  // The expression after `=`: empty but for NameValue.
  TokenRange value;
  // An item handed over whole in an invisible group (a `$m:meta`
  // substitution in the argument list): the fields above are its contents,
  // and the group prints in their place.
  Optional<TokenTree> invisible_group;

  void to_tokens(TokenBuilder& out) const;
};
static_assert(std::is_trivially_copyable_v<AttrArg>);
using Meta = AttrArg;

struct Attribute {
  enum class Style { Outer, Inner };

  Attribute(TokenTree pound, Optional<TokenTree> bang, TokenTree bracket);

  TokenTree pound;
  Optional<TokenTree> bang;  // present for `#![…]`
  TokenTree bracket;         // printed as read

  // Parsed from the bracket's contents: `unsafe(meta)` or `meta`, read
  // through the invisible group(s) in which a `#[$m]` substitution hands
  // the meta item over.
  Optional<TokenTree> unsafe_token;
  Optional<TokenTree> unsafe_group;
  Meta meta;

  Style style() const { return bang ? Style::Inner : Style::Outer; }
  const Path& path() const { return meta.path; }
  // `#`, optional `!`, the bracket group.
  void to_tokens(TokenBuilder& out) const;
  // The same attribute as an outer one: `#` and the bracket group.
  void to_tokens_as_outer(TokenBuilder& out) const;
};
static_assert(std::is_trivially_copyable_v<Attribute>);

// Zero or more `#[…]` (stops before `#!`).
Result<ArenaList<Attribute>> parse_outer_attrs(Cursor& c);
// The same, keeping nothing: where attributes may stand but nothing
// reads them (generic parameters, expressions, parameters).
Status recognize_outer_attrs(Cursor& c);
// Zero or more `#![…]`.
Result<ArenaList<Attribute>> parse_inner_attrs(Cursor& c);
// The meta item of an attribute: the whole bracket contents.
Result<Meta> parse_meta(Cursor& c);

// The attribute argument list: zero or more items separated by `,`, a
// trailing `,` allowed; an item is a path (optional leading `::`, segments
// that are identifiers or `crate`, `self`, `Self`, `super`, or the lone
// keyword `unsafe`), followed by a delimited group (List), by a single `=`
// and an expression (NameValue), or by nothing (Path). The whole stream
// must be used up.
Result<ArenaList<AttrArg>> parse_attr_args(const TokenStream& stream);
// The same over a cursor, stopping at its end (a `group`'s contents with
// its end span, for example).
Result<ArenaList<AttrArg>> parse_attr_args(Cursor& c);

}  // namespace kalmo::syntax
