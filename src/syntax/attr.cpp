#include "syntax/attr.h"

#include "syntax/depth_guard.h"
#include "syntax/expr.h"
#include "syntax/invisible_groups.h"
#include "syntax/lookahead.h"
#include "syntax/parse.h"
#include "syntax/peeks.h"
#include "tokens/inline_once.h"

namespace kalmo::syntax {

Attribute::Attribute(TokenTree pound, Optional<TokenTree> bang,
                     TokenTree bracket)
    : pound(std::move(pound)),
      bang(std::move(bang)),
      bracket(std::move(bracket)) {}

// ---------------------------------------------------------------------------
// Parsing

namespace attr_parsing {

bool peek_delimited_group(const Cursor& c) {
  const TokenTree* t = c.peek();
  return t && t->is_group() && t->delimiter() != Delimiter::None;
}

bool peek_outer_attr(const Cursor& c) {
  return c.peek_punct('#') && c.peek_group(Delimiter::Bracket, 1);
}

KALMO_INLINE_ONCE bool peek_inner_attr(const Cursor& c) {
  return c.peek_punct('#') && c.peek_punct('!', 1) &&
         c.peek_group(Delimiter::Bracket, 2);
}

Result<Attribute> parse_attr_brackets(TokenTree pound, Optional<TokenTree> bang,
                                      TokenTree bracket) {
  Attribute attr(std::move(pound), std::move(bang), std::move(bracket));
  // The attribute's contents: the bracket's, or those of the invisible
  // groups that fill it alone (`#[$m]`, forwarded through any macros).
  const TokenTree& holder = innermost_holder(attr.bracket);
  Cursor in(holder.stream(), holder.span());
  // `unsafe(no_mangle)`: the meta item inside the group.
  if (in.peek_keyword("unsafe") && in.peek_group(Delimiter::Parenthesis, 1)) {
    attr.unsafe_token = in.next();
    attr.unsafe_group = in.next();
    if (!in.eof()) return in.error("expected `]`");
    auto meta = parse_group_contents(*attr.unsafe_group, parse_meta);
    if (!meta.ok()) return meta.take_error();
    attr.meta = meta.take();
    return attr;
  }
  KALMO_TRY(attr.meta, parse_meta(in));
  if (!in.eof()) return in.error("expected `]`");
  return attr;
}

enum class DeepValue { Refuse, KeepTokens };

// What may follow the path of a meta item or an argument: a delimited
// group (List), a single `=` and an expression (NameValue), or nothing
// (Path). An argument's value that nests deeper than the parser goes is
// kept as its trees up to the next `,`: it is no literal either, so the
// macro refuses it with the option's own message rather than the
// parser's.
Status parse_meta_rest(Cursor& c, AttrArg& item, DeepValue deep) {
  if (peek_delimited_group(c)) {
    item.kind = AttrArg::Kind::List;
    item.group = c.next();
  } else if (peek_single_eq(c)) {
    item.kind = AttrArg::Kind::NameValue;
    item.eq = c.next();
    const Cursor start = c;
    const unsigned refusals = DepthGuard::refusals();
    Result<TokenRange> value = parse_expr(c);
    if (value.ok()) {
      item.value = value.take();
    } else if (deep == DeepValue::KeepTokens &&
               DepthGuard::refusals() != refusals && !start.eof()) {
      c = start;
      c.advance();
      while (!c.eof() && !c.peek_punct(',')) c.advance();
      item.value = c.range_from(start.position());
    } else {
      return value.take_error();
    }
  }
  return {};
}

Result<AttrArg> parse_attr_arg(Cursor& c);

// An item in an invisible group, as `#[kalmo::main($m)]` hands a `$m:meta`
// over: the group holds exactly one item.
Result<AttrArg> parse_attr_arg_group(Cursor& c) {
  KALMO_GUARD_DEPTH(c);
  const TokenTree& group = c.next();
  KALMO_TRY(AttrArg arg, parse_group_contents(group, parse_attr_arg));
  arg.invisible_group = group;
  return arg;
}

// `$name = value` or `$name(…)`, the name a `$name:path` substitution:
// the invisible group holds the path alone.
Result<AttrArg> parse_attr_arg_path_group(Cursor& c) {
  AttrArg arg;
  TokenTree group = c.next();
  KALMO_TRY(arg.path, parse_all(*fragment_contents(&group), parse_mod_path,
                                group.span()));
  arg.path_group = std::move(group);
  KALMO_CHECK(parse_meta_rest(c, arg, DeepValue::KeepTokens));
  return arg;
}

// One item of the attribute argument list.
Result<AttrArg> parse_attr_arg(Cursor& c) {
  if (c.peek_group(Delimiter::None)) {
    Cursor after = c;
    after.advance();
    if (peek_single_eq(after) || peek_delimited_group(after)) {
      return parse_attr_arg_path_group(c);
    }
    return parse_attr_arg_group(c);
  }
  AttrArg arg;
  if (c.peek_keyword("unsafe")) {
    arg.path.segments.push_back(PathSegment{*c.peek(), {}});
    c.advance();
    arg.path.tokens = c.range_from(c.position() - 1);
  } else {
    // The path parser gives the message for a keyword or another tree.
    KALMO_TRY(arg.path, parse_mod_path(c));
  }
  KALMO_CHECK(parse_meta_rest(c, arg, DeepValue::KeepTokens));
  return arg;
}

}  // namespace attr_parsing

Result<Meta> parse_meta(Cursor& c) {
  Meta meta;
  KALMO_TRY(meta.path, parse_mod_path(c));
  KALMO_CHECK(
      attr_parsing::parse_meta_rest(c, meta, attr_parsing::DeepValue::Refuse));
  if (!c.eof()) {
    Lookahead look(c);
    if (meta.kind == Meta::Kind::Path) {
      look.peek_group(Delimiter::Parenthesis);
      look.peek_punct('=');
    }
    look.peek_punct(']');
    return look.error();
  }
  return meta;
}

Result<ArenaList<Attribute>> parse_outer_attrs(Cursor& c) {
  ArenaList<Attribute> attrs;
  while (attr_parsing::peek_outer_attr(c)) {
    TokenTree pound = c.next();
    TokenTree bracket = c.next();
    KALMO_TRY(Attribute attr,
              attr_parsing::parse_attr_brackets(std::move(pound), nullopt,
                                                std::move(bracket)));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

Status recognize_outer_attrs(Cursor& c) {
  while (attr_parsing::peek_outer_attr(c)) {
    TokenTree pound = c.next();
    TokenTree bracket = c.next();
    KALMO_CHECK(attr_parsing::parse_attr_brackets(std::move(pound), nullopt,
                                                  std::move(bracket)));
  }
  return {};
}

Result<ArenaList<Attribute>> parse_inner_attrs(Cursor& c) {
  ArenaList<Attribute> attrs;
  while (attr_parsing::peek_inner_attr(c)) {
    TokenTree pound = c.next();
    TokenTree bang = c.next();
    TokenTree bracket = c.next();
    KALMO_TRY(Attribute attr,
              attr_parsing::parse_attr_brackets(
                  std::move(pound), std::move(bang), std::move(bracket)));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

Result<ArenaList<AttrArg>> parse_attr_args(Cursor& c) {
  ArenaList<AttrArg> args;
  while (!c.eof()) {
    KALMO_TRY(AttrArg arg, attr_parsing::parse_attr_arg(c));
    args.push_back(std::move(arg));
    if (c.eof()) break;
    if (!c.eat_punct(',')) {
      Lookahead look(c);
      look.peek_punct(',');
      return look.error();
    }
  }
  return args;
}

Result<ArenaList<AttrArg>> parse_attr_args(const TokenStream& stream) {
  Cursor c(stream);
  return parse_attr_args(c);
}

// ---------------------------------------------------------------------------
// Printing

void AttrArg::to_tokens(TokenBuilder& out) const {
  if (invisible_group) {
    out.append(*invisible_group);
    return;
  }
  if (path_group) {
    out.append(*path_group);
  } else {
    out.append(path);
  }
  if (group) out.append(*group);
  if (eq) out.append(*eq);
  out.append(value);
}

void Attribute::to_tokens(TokenBuilder& out) const {
  out.append(pound);
  if (bang) out.append(*bang);
  out.append(bracket);
}

void Attribute::to_tokens_as_outer(TokenBuilder& out) const {
  out.append(pound);
  out.append(bracket);
}

}  // namespace kalmo::syntax
