#include "syntax/vis.h"

#include "syntax/depth_guard.h"
#include "tokens/inline_once.h"

namespace kalmo::syntax {

// ---------------------------------------------------------------------------
// Parsing

namespace vis_grammar {

// The contents of `pub(…)` when they make a restriction: `crate`, `self`,
// `super` alone, or `in` and a path.
KALMO_INLINE_ONCE bool is_restriction(const TokenStream& contents) {
  if (contents.empty()) return false;
  const TokenTree& first = contents[0];
  if (contents.size() == 1) {
    return first.is_keyword("crate") || first.is_keyword("self") ||
           first.is_keyword("super");
  }
  return first.is_keyword("in");
}

// `$vis` as a macro_rules substitution hands it over: `pub(crate)`, or
// nothing, in an invisible group; several groups when a macro forwarded it.
Result<Visibility> parse_visibility_group(Cursor& c) {
  KALMO_GUARD_DEPTH(c);
  const TokenTree& group = *c.peek();
  Cursor in(group.stream(), group.span());
  KALMO_TRY(Visibility vis, parse_visibility(in));
  if (!in.eof()) return Visibility{};
  vis.invisible_group = c.next();
  return vis;
}

}  // namespace vis_grammar

Result<Visibility> parse_visibility(Cursor& c) {
  if (c.peek_group(Delimiter::None)) {
    return vis_grammar::parse_visibility_group(c);
  }
  Visibility vis;
  auto pub_token = c.eat_keyword("pub");
  if (!pub_token) return vis;
  vis.kind = Visibility::Kind::Public;
  vis.pub_token = std::move(*pub_token);
  if (!c.peek_group(Delimiter::Parenthesis) ||
      !vis_grammar::is_restriction(c.peek()->stream())) {
    return vis;
  }
  TokenTree group = c.next();
  Cursor in(group.stream(), group.span());
  if (auto in_token = in.eat_keyword("in")) {
    vis.in_token = std::move(*in_token);
    KALMO_TRY(vis.path, parse_mod_path(in));
    if (!in.eof()) return in.error("expected `)`");
  } else {
    vis.path.emplace();
    vis.path->segments.push_back(PathSegment{*in.peek(), {}});
    in.advance();
    vis.path->tokens = in.range_from(0);
  }
  vis.kind = Visibility::Kind::Restricted;
  vis.group = std::move(group);
  return vis;
}

// ---------------------------------------------------------------------------
// Printing

void Visibility::to_tokens(TokenBuilder& out) const {
  if (invisible_group) {
    out.append(*invisible_group);
    return;
  }
  if (pub_token) out.append(*pub_token);
  if (group) out.append(*group);
}

}  // namespace kalmo::syntax
