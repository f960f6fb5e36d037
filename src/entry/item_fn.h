#pragma once

// The function that carries `#[kalmo::main]` or `#[kalmo::test]`: its head
// parsed in full, its body kept as raw token trees cut into top-level
// statements. The body is never parsed, so a body with syntax errors passes
// through to the compiler, which reports them itself.

#include <type_traits>

#include "builder/result.h"
#include "builder/token_builder.h"
#include "syntax/attr.h"
#include "syntax/cursor.h"
#include "syntax/signature.h"
#include "syntax/vis.h"
#include "tokens/optional.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::entry {

// The braces of the body. The token model gives a group one span, which
// the compiler uses for the whole group and for both of its braces.
struct BraceToken {
  Span span;
};

// The spans of the first and the last tree of a statement.
struct StatementSpans {
  Span first;
  Span last;
};

struct ItemFn;

// A view of a function body for printing. Must not outlive its `ItemFn`.
class Body {
 public:
  BraceToken brace_token;

  // The item's statements (see `ItemFn::stmts`).
  const ArenaList<TokenStream>& stmts() const;

  // One brace group with the body's span holding the statements.
  void append_to(TokenBuilder& tokens) const;
  void to_tokens(TokenBuilder& out) const { append_to(out); }

 private:
  friend struct ItemFn;
  const ItemFn* item_ = nullptr;
};

struct ItemFn {
  ArenaList<syntax::Attribute> outer_attrs;
  syntax::Visibility vis;
  syntax::Signature sig;
  BraceToken brace_token;
  ArenaList<syntax::Attribute> inner_attrs;

  // One function with a body, and nothing after it; a whole `$item:item`
  // substitution is read inside its invisible group.
  static Result<ItemFn> parse(const TokenStream& input);

  // The outer attributes, then the inner ones, in source order.
  Vec<const syntax::Attribute*> attrs() const;

  // The body after its inner attributes, cut after each top-level `;`.
  // Cut on first use: a body without inner attributes goes back to the
  // compiler as it came, and its top level is read only if asked for.
  const ArenaList<TokenStream>& stmts() const;

  // The first and the last tree of the last statement, or nullopt for a
  // body without statements. Found from the end of the body alone.
  Optional<StatementSpans> last_stmt_spans() const { return last_stmt_spans_; }

  Body body() const;

  // The function again: outer attributes, inner attributes written as
  // outer ones, `header`, visibility, signature (as it now stands), and a
  // brace group with the body's span holding `body_tokens` and then
  // `last_block`. The statements are the caller's to place.
  TokenStream into_tokens(TokenStream header, TokenStream body_tokens,
                          TokenStream last_block) &&;

 private:
  friend class Body;
  ItemFn(ArenaList<syntax::Attribute> outer_attrs, syntax::Visibility vis,
         syntax::Signature sig, TokenTree body_group,
         ArenaList<syntax::Attribute> inner_attrs, size_t body_start);
  static Result<ItemFn> parse_from(syntax::Cursor& c);

  // The body group as received, and where its statements start (after
  // the inner attributes).
  TokenTree body_group_;
  size_t body_start_ = 0;
  Optional<StatementSpans> last_stmt_spans_;
  mutable Optional<ArenaList<TokenStream>> stmts_;
};
static_assert(std::is_trivially_copyable_v<ItemFn>);

}  // namespace kalmo::entry
