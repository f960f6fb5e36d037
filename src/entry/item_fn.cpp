#include "entry/item_fn.h"

#include <utility>

#include "syntax/invisible_groups.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"

namespace kalmo::entry {

namespace {

// Cuts the rest of a body into statements after each top-level `;`. Only
// the top level is read: nested groups, which may be large and are loaded
// from the compiler on first access, are taken as one tree each.
ArenaList<TokenStream> cut_statements(syntax::Cursor& body) {
  ArenaList<TokenStream> stmts;
  Vec<TokenTree> current;
  while (!body.eof()) {
    const TokenTree& tree = body.next();
    if (tree.is_punct(';')) {
      current.push_back(TokenTree::punct(';', Spacing::Alone, tree.span()));
      stmts.push_back(TokenStream(current));
      current.clear();
    } else {
      current.push_back(tree);
    }
  }
  if (!current.empty()) stmts.push_back(TokenStream(current));
  return stmts;
}

// The spans of the last statement among `trees`, the body's trees after
// its inner attributes or, when `complete` is false, only the last of
// them. The last statement ends with the last tree and starts after the
// `;` that ends the statement before it; nullopt when `trees` holds no
// statement or, if incomplete, not the whole last statement.
Optional<StatementSpans> last_statement_spans(const Vec<TokenTree>& trees,
                                              bool complete) {
  if (trees.empty()) return nullopt;
  const size_t end = trees.size() - 1;
  size_t start = trees[end].is_punct(';') ? end : trees.size();
  while (start > 0 && !trees[start - 1].is_punct(';')) --start;
  if (start == 0 && !complete) return nullopt;
  return StatementSpans{trees[start].span(), trees[end].span()};
}

// The spans of the last of `stmts`, or nullopt when there are none.
Optional<StatementSpans> last_of(const ArenaList<TokenStream>& stmts) {
  if (stmts.empty()) return nullopt;
  const TokenStream& stmt = stmts.back();
  return StatementSpans{stmt[0].span(), stmt[stmt.size() - 1].span()};
}

// How many trees at the end of a body are read to find its last statement
// without reading the whole body: enough for a last statement of 15 trees
// and the `;` before it (`server.run().await`, `Ok(())` and most others
// are far shorter). A longer last statement costs one more request for the
// rest. Each tree read costs the compiler side about 150 instructions.
constexpr size_t kTailWindow = 16;

}  // namespace

ItemFn::ItemFn(ArenaList<syntax::Attribute> outer_attrs, syntax::Visibility vis,
               syntax::Signature sig, TokenTree body_group,
               ArenaList<syntax::Attribute> inner_attrs, size_t body_start)
    : outer_attrs(std::move(outer_attrs)),
      vis(std::move(vis)),
      sig(std::move(sig)),
      brace_token{body_group.span()},
      inner_attrs(std::move(inner_attrs)),
      body_group_(std::move(body_group)),
      body_start_(body_start) {}

Result<ItemFn> ItemFn::parse_from(syntax::Cursor& c) {
  KALMO_TRY(ArenaList<syntax::Attribute> outer_attrs,
            syntax::parse_outer_attrs(c));
  KALMO_TRY(syntax::Visibility vis, syntax::parse_visibility(c));
  KALMO_TRY(syntax::Signature sig, syntax::parse_signature(c));
  // A `$body:block` is the brace group inside its invisible group; that
  // brace group is then the body's.
  const TokenTree* braces = syntax::through_invisible_groups(c.peek());
  if (braces == nullptr || !braces->is_group(Delimiter::Brace)) {
    syntax::Lookahead lookahead(c);
    lookahead.peek_group(Delimiter::Brace);
    return lookahead.error();
  }
  c.advance();
  const TokenTree& group = *braces;

  // Most bodies open without inner attributes (`#![…]`): then the body's
  // first trees and its last statement are all this model needs to read,
  // and only their shape (punctuation, delimiters, spans), which is what
  // `ends` promises.
  StreamEnds ends = group.stream().ends(3, kTailWindow);
  const bool opens_with_inner_attr =
      ends.head.size() == 3 && ends.head[0].is_punct('#') &&
      ends.head[1].is_punct('!') && ends.head[2].is_group(Delimiter::Bracket);
  if (!opens_with_inner_attr) {
    Vec<TokenTree> last = ends.whole() ? ends.joined() : std::move(ends.tail);
    ItemFn item(std::move(outer_attrs), std::move(vis), std::move(sig), group,
                {}, 0);
    item.last_stmt_spans_ = last_statement_spans(last, ends.whole());
    if (!item.last_stmt_spans_ && !last.empty()) {
      // The last statement is longer than the window: read the body.
      item.last_stmt_spans_ = last_of(item.stmts());
    }
    return item;
  }

  syntax::Cursor body(group.stream(), group.span());
  KALMO_TRY(ArenaList<syntax::Attribute> inner_attrs,
            syntax::parse_inner_attrs(body));
  ItemFn item(std::move(outer_attrs), std::move(vis), std::move(sig), group,
              std::move(inner_attrs), body.position());
  item.last_stmt_spans_ = last_of(item.stmts());
  return item;
}

const ArenaList<TokenStream>& ItemFn::stmts() const {
  if (!stmts_) {
    syntax::Cursor body(body_group_.stream(), body_group_.span());
    body.advance(body_start_);
    stmts_ = cut_statements(body);
  }
  return *stmts_;
}

Result<ItemFn> ItemFn::parse(const TokenStream& input) {
  // A whole `$item:item` in invisible groups is read inside them; the
  // function printed back is a new one, so the groups are not kept.
  return syntax::parse_all(syntax::through_invisible_groups(input), parse_from);
}

Vec<const syntax::Attribute*> ItemFn::attrs() const {
  Vec<const syntax::Attribute*> all;
  all.reserve(outer_attrs.size() + inner_attrs.size());
  for (const syntax::Attribute& attr : outer_attrs) all.push_back(&attr);
  for (const syntax::Attribute& attr : inner_attrs) all.push_back(&attr);
  return all;
}

Body ItemFn::body() const {
  Body body;
  body.brace_token = brace_token;
  body.item_ = this;
  return body;
}

const ArenaList<TokenStream>& Body::stmts() const { return item_->stmts(); }

void Body::append_to(TokenBuilder& tokens) const {
  // Without inner attributes the statements are the received group's
  // contents, token for token; only a statement-ending `;` may differ, in
  // its spacing, which means nothing before the next statement. Handing
  // back the received group lets the compiler bridge return it by
  // reference without ever reading its contents.
  if (item_->inner_attrs.empty()) {
    tokens.append(item_->body_group_);
    return;
  }
  Vec<TokenTree> contents;
  for (const TokenStream& stmt : item_->stmts()) {
    contents.insert(contents.end(), stmt.begin(), stmt.end());
  }
  tokens.append(TokenTree::group(
      Delimiter::Brace, TokenStream(std::move(contents)), brace_token.span));
}

TokenStream ItemFn::into_tokens(TokenStream header, TokenStream body_tokens,
                                TokenStream last_block) && {
  TokenBuilder out;
  for (const syntax::Attribute& attr : outer_attrs) out.append(attr);
  for (const syntax::Attribute& attr : inner_attrs) {
    attr.to_tokens_as_outer(out);
  }
  out.append(header);
  out.append(vis);
  out.append(sig);
  out.append(TokenTree::group(
      Delimiter::Brace, concat({body_tokens, last_block}), brace_token.span));
  return std::move(out).build();
}

}  // namespace kalmo::entry
