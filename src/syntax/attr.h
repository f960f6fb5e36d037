#pragma once

#ifndef KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_OWNER_ATTR
#endif

// Attributes `#[…]` and `#![…]`, and the attribute argument list of
// `#[kalmo::main(…)]`: `flavor = "current_thread", worker_threads = 4`.

#include <optional>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/fwd.h"
#include "syntax/path.h"
#include "tokens/result.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

// The larger nodes declare their special members here and define them in
// attr.cpp: each is then compiled once, as a call wherever a node is moved,
// copied or destroyed, instead of inline in every function that does so.
// Nodes are copy-constructible but not copy-assignable (see box.h).

// A meta item or an attribute argument:
//   Path       `test`, `a::b`
//   List       `derive(Debug)`, `a[…]`, `a{…}` (the group as read)
//   NameValue  `doc = "text"`, `worker_threads = 4`
struct AttrArg {
  AttrArg();
  AttrArg(AttrArg&&) noexcept;
  AttrArg(const AttrArg&);
  AttrArg& operator=(AttrArg&&) noexcept;
  AttrArg& operator=(const AttrArg&) = delete;
  ~AttrArg();

  enum class Kind { Path, List, NameValue };
  Kind kind = Kind::Path;
  // Module-style: no generic arguments.
  Path path;
  // A `$name:path` substitution before `=` or a group: its invisible group,
  // which prints in place of `path`, its contents.
  std::optional<TokenTree> path_group;
  std::optional<TokenTree> group;
  std::optional<TokenTree> eq;
  std::optional<Box<Expr>> value;
  // An item handed over whole in an invisible group (a `$m:meta`
  // substitution in the argument list): the fields above are its contents,
  // and the group prints in their place.
  std::optional<TokenTree> invisible_group;

  // The value of a NameValue item, else nullptr.
  const Expr* value_expr() const { return value ? &**value : nullptr; }
  void to_tokens(TokenBuilder& out) const;
};
using Meta = AttrArg;

struct Attribute {
  enum class Style { Outer, Inner };

  TokenTree pound;
  std::optional<TokenTree> bang;  // present for `#![…]`
  TokenTree bracket;              // printed as read

  // Parsed from the bracket's contents: `unsafe(meta)` or `meta`, read
  // through the invisible group(s) in which a `#[$m]` substitution hands
  // the meta item over.
  std::optional<TokenTree> unsafe_token;
  std::optional<TokenTree> unsafe_group;
  Meta meta;

  Style style() const { return bang ? Style::Inner : Style::Outer; }
  const Path& path() const { return meta.path; }
  // `#`, optional `!`, the bracket group.
  void to_tokens(TokenBuilder& out) const;
  // The same attribute as an outer one: `#` and the bracket group.
  void to_tokens_as_outer(TokenBuilder& out) const;
};

// Zero or more `#[…]` (stops before `#!`).
Result<std::vector<Attribute>> parse_outer_attrs(Cursor& c);
// Zero or more `#![…]`.
Result<std::vector<Attribute>> parse_inner_attrs(Cursor& c);
// The meta item of an attribute: the whole bracket contents.
Result<Meta> parse_meta(Cursor& c);

// The attribute argument list: zero or more items separated by `,`, a
// trailing `,` allowed; an item is a path (optional leading `::`, segments
// that are identifiers or `crate`, `self`, `Self`, `super`, or the lone
// keyword `unsafe`), followed by a delimited group (List), by a single `=`
// and an expression (NameValue), or by nothing (Path). The whole stream
// must be used up.
Result<std::vector<AttrArg>> parse_attr_args(const TokenStream& stream);
// The same over a cursor, stopping at its end (a `group`'s contents with
// its end span, for example).
Result<std::vector<AttrArg>> parse_attr_args(Cursor& c);

}  // namespace kalmo::syntax

#ifdef KALMO_SYNTAX_OWNER_ATTR
#undef KALMO_SYNTAX_OWNER_ATTR
#undef KALMO_SYNTAX_BUSY
#include "syntax/all_nodes.h"
#endif
