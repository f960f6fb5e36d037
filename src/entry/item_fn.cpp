#include "entry/item_fn.h"

#include <utility>

#include "syntax/parse.h"

namespace kalmo::entry {

namespace {

// Cuts the rest of a body into statements after each top-level `;`. Only
// the top level is read: nested groups, which may be large and are loaded
// from the compiler on first access, are taken as one tree each.
std::vector<TokenStream> cut_statements(syntax::Cursor& body) {
  std::vector<TokenStream> stmts;
  std::vector<TokenTree> current;
  while (!body.eof()) {
    const TokenTree& tree = body.next();
    if (tree.is_punct(';')) {
      current.push_back(TokenTree::punct(';', Spacing::Alone, tree.span()));
      stmts.emplace_back(std::move(current));
      current.clear();
    } else {
      current.push_back(tree);
    }
  }
  if (!current.empty()) stmts.emplace_back(std::move(current));
  return stmts;
}

// `tree` itself, or the one tree inside the invisible groups that hold
// nothing else: a macro_rules substitution (`$body:block`) wraps its
// fragment in one such group, and one more each time a macro hands it on.
const TokenTree* through_invisible_groups(const TokenTree* tree) {
  while (tree != nullptr && tree->is_group(Delimiter::None) &&
         tree->stream().size() == 1) {
    tree = &tree->stream()[0];
  }
  return tree;
}

}  // namespace

ItemFn::ItemFn(std::vector<syntax::Attribute> outer_attrs,
               syntax::Visibility vis, syntax::Signature sig,
               BraceToken brace_token,
               std::vector<syntax::Attribute> inner_attrs,
               std::vector<TokenStream> stmts,
               std::optional<TokenTree> body_group)
    : outer_attrs(std::move(outer_attrs)),
      vis(std::move(vis)),
      sig(std::move(sig)),
      brace_token(brace_token),
      inner_attrs(std::move(inner_attrs)),
      stmts(std::move(stmts)),
      body_group_(std::move(body_group)) {}

Result<ItemFn> ItemFn::parse_from(syntax::Cursor& c) {
  KALMO_TRY(std::vector<syntax::Attribute> outer_attrs,
            syntax::parse_outer_attrs(c));
  KALMO_TRY(syntax::Visibility vis, syntax::parse_visibility(c));
  KALMO_TRY(syntax::Signature sig, syntax::parse_signature(c));
  // A `$body:block` is the brace group inside its invisible group; that
  // brace group is then the body's.
  const TokenTree* braces = through_invisible_groups(c.peek());
  if (braces == nullptr || !braces->is_group(Delimiter::Brace)) {
    syntax::Lookahead lookahead(c);
    lookahead.peek_group(Delimiter::Brace);
    return lookahead.error();
  }
  c.advance();
  const TokenTree& group = *braces;
  syntax::Cursor body(group.stream(), group.span());
  KALMO_TRY(std::vector<syntax::Attribute> inner_attrs,
            syntax::parse_inner_attrs(body));
  std::vector<TokenStream> stmts = cut_statements(body);
  std::optional<TokenTree> body_group;
  if (inner_attrs.empty()) body_group = group;
  return ItemFn(std::move(outer_attrs), std::move(vis), std::move(sig),
                BraceToken{group.span()}, std::move(inner_attrs),
                std::move(stmts), std::move(body_group));
}

Result<ItemFn> ItemFn::parse(const TokenStream& input) {
  // A whole `$item:item` in invisible groups is read inside them; the
  // function printed back is a new one, so the groups are not kept.
  const TokenStream* item = &input;
  while (item->size() == 1 && (*item)[0].is_group(Delimiter::None)) {
    item = &(*item)[0].stream();
  }
  return syntax::parse_all(*item, parse_from);
}

std::vector<const syntax::Attribute*> ItemFn::attrs() const {
  std::vector<const syntax::Attribute*> all;
  all.reserve(outer_attrs.size() + inner_attrs.size());
  for (const syntax::Attribute& attr : outer_attrs) all.push_back(&attr);
  for (const syntax::Attribute& attr : inner_attrs) all.push_back(&attr);
  return all;
}

Body ItemFn::body() const {
  Body body;
  body.brace_token = brace_token;
  body.stmts = stmts;
  body.received_group_ = body_group_ ? &*body_group_ : nullptr;
  return body;
}

void Body::append_to(TokenBuilder& tokens) const {
  // Without inner attributes the statements are the received group's
  // contents, token for token; only a statement-ending `;` may differ, in
  // its spacing, which means nothing before the next statement. Handing
  // back the received group lets the compiler bridge return it by
  // reference without ever reading its contents.
  if (received_group_ != nullptr) {
    tokens.append(*received_group_);
    return;
  }
  std::vector<TokenTree> contents;
  for (const TokenStream& stmt : stmts) {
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
