#include "syntax/signature.h"

#include "syntax/ident.h"
#include "syntax/parse.h"
#include "syntax/pat.h"

namespace kalmo::syntax {

FnArg::FnArg(FnArg&&) noexcept = default;
FnArg::FnArg(const FnArg&) = default;
FnArg& FnArg::operator=(FnArg&&) noexcept = default;
FnArg::~FnArg() = default;

// ---------------------------------------------------------------------------
// Parsing

namespace {

// `self` as a receiver, not as the start of a path `self::x`.
bool peek_self(const Cursor& c, size_t ahead) {
  return c.peek_keyword("self", ahead) && !c.peek_op("::", ahead + 1);
}

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`,
// `&pin mut self`, `&'a pin const self`: how many trees the receiver takes
// before any `: Type`, or 0.
size_t receiver_length(const Cursor& c) {
  if (peek_self(c, 0)) return 1;
  if (c.peek_keyword("mut") && peek_self(c, 1)) return 2;
  if (!c.peek_punct('&')) return 0;
  size_t i = 1;
  i += lifetime_trees(c, i);
  if (peek_pin(c, i)) {
    i += 2;
  } else if (c.peek_keyword("mut", i)) {
    ++i;
  }
  return peek_self(c, i) ? i + 1 : 0;
}

Result<Receiver> parse_receiver(Cursor& c, std::vector<Attribute> attrs) {
  Receiver receiver{std::move(attrs), std::nullopt,
                    std::nullopt,     std::nullopt,
                    std::nullopt,     TokenTree::ident("self", Span()),
                    std::nullopt,     std::nullopt};
  bool by_reference = false;
  if (auto and_token = c.eat_punct('&')) {
    by_reference = true;
    receiver.and_token = std::move(*and_token);
    if (peek_any_lifetime(c)) {
      KALMO_TRY(receiver.lifetime, parse_lifetime(c));
    }
  }
  if (by_reference && peek_pin(c)) {
    receiver.pin_token = c.next();
    receiver.mut_token = c.next();
  } else {
    receiver.mut_token = c.eat_keyword("mut");
  }
  receiver.self_token = c.next();
  // `self: Box<Self>`, `mut self: T`; a reference receiver takes no type.
  if (!by_reference && peek_single_colon(c)) {
    receiver.colon = c.next();
    KALMO_TRY(Type ty, parse_type(c));
    receiver.ty = Box<Type>(std::move(ty));
  }
  return receiver;
}

Result<FnArg> parse_fn_arg(Cursor& c, bool first) {
  KALMO_TRY(std::vector<Attribute> attrs, parse_outer_attrs(c));
  if (receiver_length(c) > 0) {
    if (!first)
      return c.error(
          "unexpected `self` parameter: `self` must be the first parameter");
    KALMO_TRY(Receiver receiver, parse_receiver(c, std::move(attrs)));
    return FnArg{std::move(receiver)};
  }
  if (c.peek_op("...")) {
    return FnArg{Variadic{std::move(attrs), std::nullopt, std::nullopt,
                          OpToken{*c.eat_op("...")}}};
  }
  KALMO_TRY(Pat pat, parse_pat_no_top_alt(c));
  if (!peek_single_colon(c)) {
    Lookahead look(c);
    look.peek_punct(':');
    return look.error();
  }
  TokenTree colon = c.next();
  if (c.peek_op("...")) {
    return FnArg{Variadic{std::move(attrs), Box<Pat>(std::move(pat)),
                          std::move(colon), OpToken{*c.eat_op("...")}}};
  }
  KALMO_TRY(Type ty, parse_type(c));
  return FnArg{TypedArg{std::move(attrs), Box<Pat>(std::move(pat)),
                        std::move(colon), Box<Type>(std::move(ty))}};
}

}  // namespace

Result<Punctuated<FnArg>> parse_fn_args(Cursor& c) {
  Punctuated<FnArg> args;
  while (!c.eof()) {
    KALMO_TRY(FnArg arg, parse_fn_arg(c, args.empty()));
    args.push(std::move(arg));
    if (c.eof()) break;
    auto comma = c.eat_punct(',');
    if (!comma) {
      Lookahead look(c);
      look.peek_punct(',');
      return look.error();
    }
    args.push_separator(std::move(*comma));
  }
  return args;
}

namespace {

// A qualifier that may follow `default` or `final`, or `fn`.
bool peek_fn_qualifier(const Cursor& c, size_t ahead) {
  for (const char* word :
       {"const", "async", "gen", "unsafe", "safe", "extern", "fn"}) {
    if (c.peek_keyword(word, ahead)) return true;
  }
  return false;
}

}  // namespace

Result<Signature> parse_signature(Cursor& c) {
  const TokenTree placeholder = TokenTree::ident("fn", Span());
  Signature sig{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, placeholder,  placeholder,
                Generics{},   placeholder,  {},           std::nullopt,
                std::nullopt};
  // [default | final] [const] [async] [gen] [unsafe | safe] [extern "abi"]
  // fn; `default` is a keyword only here.
  if ((c.peek_keyword("default") || c.peek_keyword("final")) &&
      peek_fn_qualifier(c, 1)) {
    sig.defaultness = c.next();
  }
  sig.constness = c.eat_keyword("const");
  sig.asyncness = c.eat_keyword("async");
  // `gen` is a keyword only in front of what may follow it.
  if (c.peek_keyword("gen") &&
      (c.peek_keyword("unsafe", 1) || c.peek_keyword("safe", 1) ||
       c.peek_keyword("extern", 1) || c.peek_keyword("fn", 1))) {
    sig.gen_token = c.next();
  }
  sig.safety = c.eat_keyword("unsafe");
  if (!sig.safety) sig.safety = c.eat_keyword("safe");
  if (c.peek_keyword("extern")) {
    KALMO_TRY(sig.abi, parse_abi(c));
  }
  auto fn_token = c.eat_keyword("fn");
  if (!fn_token) {
    Lookahead look(c);
    if (!sig.constness && !sig.asyncness && !sig.safety && !sig.abi)
      look.peek_keyword("const");
    if (!sig.asyncness && !sig.safety && !sig.abi) look.peek_keyword("async");
    if (!sig.safety && !sig.abi) {
      look.peek_keyword("unsafe");
      look.peek_keyword("safe");
    }
    if (!sig.abi) look.peek_keyword("extern");
    look.peek_keyword("fn");
    return look.error();
  }
  sig.fn_token = std::move(*fn_token);
  KALMO_TRY(sig.ident, expect_ident(c));
  KALMO_TRY(sig.generics, parse_generics(c));
  if (!c.peek_group(Delimiter::Parenthesis)) {
    Lookahead look(c);
    if (sig.generics.empty()) look.peek_punct('<');
    look.peek_group(Delimiter::Parenthesis);
    return look.error();
  }
  sig.paren = c.next();
  auto inputs = parse_group_contents(sig.paren, parse_fn_args);
  if (!inputs.ok()) return inputs.take_error();
  sig.inputs = inputs.take();
  KALMO_TRY(sig.output, parse_return_type(c, /*allow_bounds=*/true));
  KALMO_TRY(sig.where_clause, parse_where_clause(c));
  return sig;
}

// ---------------------------------------------------------------------------
// Printing

void Receiver::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  if (and_token) out.append(*and_token);
  if (lifetime) out.append(*lifetime);
  if (pin_token) out.append(*pin_token);
  if (mut_token) out.append(*mut_token);
  out.append(self_token);
  if (colon) out.append(*colon);
  if (ty) out.append(**ty);
}

void TypedArg::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  out.append(*pat);
  out.append(colon);
  out.append(*ty);
}

void Variadic::to_tokens(TokenBuilder& out) const {
  for (const Attribute& attr : attrs) out.append(attr);
  if (pat) out.append(**pat);
  if (colon) out.append(*colon);
  out.append(dots);
}

void FnArg::to_tokens(TokenBuilder& out) const {
  if (node.has_value())
    node.visit([&](const auto& arg) { arg.to_tokens(out); });
}

void Signature::to_tokens(TokenBuilder& out) const {
  if (defaultness) out.append(*defaultness);
  if (constness) out.append(*constness);
  if (asyncness) out.append(*asyncness);
  if (gen_token) out.append(*gen_token);
  if (safety) out.append(*safety);
  if (abi) out.append(*abi);
  out.append(fn_token);
  out.append(ident);
  out.append(generics);
  out.append(paren);
  if (output) out.append(*output);
  if (where_clause) out.append(*where_clause);
}

}  // namespace kalmo::syntax
