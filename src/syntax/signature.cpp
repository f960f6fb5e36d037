#include "syntax/signature.h"

#include <utility>

#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/lookahead.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/peeks.h"
#include "syntax/separated.h"
#include "syntax/ty.h"
#include "tokens/inline_once.h"

namespace kalmo::syntax {

Signature::Signature()
    : fn_token(TokenTree::ident("fn", Span())),
      ident(TokenTree::ident("fn", Span())),
      paren(TokenTree::ident("fn", Span())) {}

namespace signature_grammar {

// `self` as a receiver, not as the start of a path `self::x`.
bool peek_self(const Cursor& c, size_t ahead) {
  return c.peek_keyword("self", ahead) && !c.peek_op("::", ahead + 1);
}

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`,
// `&pin mut self`, `&'a pin const self`, `&$l self`: how many trees the
// receiver takes before any `: Type`, or 0.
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

// A receiver, the cursor after its attributes. `self: Box<Self>` and
// `mut self: T` take a type; a reference receiver takes none.
Status receiver(Cursor& c) {
  const bool by_reference = c.peek_punct('&');
  c.advance(receiver_length(c));
  if (!by_reference && peek_single_colon(c)) {
    c.advance();
    return recognize_type(c);
  }
  return {};
}

// One parameter; `kind` learns which kind it is.
Status fn_arg(Cursor& c, bool first, FnArg::Kind& kind) {
  KALMO_CHECK(recognize_outer_attrs(c));
  if (receiver_length(c) > 0) {
    if (!first)
      return c.error(
          "unexpected `self` parameter: `self` must be the first parameter");
    kind = FnArg::Kind::Receiver;
    return receiver(c);
  }
  kind = FnArg::Kind::Variadic;
  if (c.skip_op("...")) return {};
  KALMO_CHECK(recognize_pat_no_top_alt(c));
  if (!peek_single_colon(c)) {
    Lookahead look(c);
    look.peek_punct(':');
    return look.error();
  }
  c.advance();
  if (c.skip_op("...")) return {};
  kind = FnArg::Kind::Typed;
  return recognize_type(c);
}

// A qualifier that may follow `default` or `final`, or `fn`.
KALMO_INLINE_ONCE bool peek_fn_qualifier(const Cursor& c, size_t ahead) {
  for (const char* word :
       {"const", "async", "gen", "unsafe", "safe", "extern", "fn"}) {
    if (c.peek_keyword(word, ahead)) return true;
  }
  return false;
}

}  // namespace signature_grammar

Result<ArenaList<FnArg>> parse_fn_args(Cursor& c) {
  ArenaList<FnArg> args;
  KALMO_CHECK(comma_separated<ListEnd::Group>(
      c, "expected `,`", [&](Cursor& c) KALMO_LAMBDA_INLINE -> Status {
        const size_t start = c.position();
        FnArg arg;
        KALMO_CHECK(signature_grammar::fn_arg(c, args.empty(), arg.kind));
        arg.tokens = c.range_from(start);
        args.push_back(arg);
        return {};
      }));
  return args;
}

Result<Signature> parse_signature(Cursor& c) {
  Signature sig;
  // [default | final] [const] [async] [gen] [unsafe | safe] [extern "abi"]
  // fn; `default` is a keyword only here.
  if ((c.peek_keyword("default") || c.peek_keyword("final")) &&
      signature_grammar::peek_fn_qualifier(c, 1)) {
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
    const size_t start = c.position();
    KALMO_CHECK(recognize_abi(c));
    sig.abi = c.range_from(start);
  }
  auto fn_token = c.eat_keyword("fn");
  if (!fn_token) {
    const bool abi = !sig.abi.empty();
    Lookahead look(c);
    if (!sig.constness && !sig.asyncness && !sig.safety && !abi)
      look.peek_keyword("const");
    if (!sig.asyncness && !sig.safety && !abi) look.peek_keyword("async");
    if (!sig.safety && !abi) {
      look.peek_keyword("unsafe");
      look.peek_keyword("safe");
    }
    if (!abi) look.peek_keyword("extern");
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
  Cursor params(sig.paren.stream(), sig.paren.span());
  KALMO_TRY(sig.inputs, parse_fn_args(params));
  const size_t output = c.position();
  KALMO_CHECK(recognize_return_type(c, /*allow_bounds=*/true));
  sig.output = c.range_from(output);
  KALMO_TRY(sig.where_clause, parse_where_clause(c));
  return sig;
}

void Signature::to_tokens(TokenBuilder& out) const {
  if (defaultness) out.append(*defaultness);
  if (constness) out.append(*constness);
  if (asyncness) out.append(*asyncness);
  if (gen_token) out.append(*gen_token);
  if (safety) out.append(*safety);
  out.append(abi);
  out.append(fn_token);
  out.append(ident);
  out.append(generics);
  out.append(paren);
  out.append(output);
  out.append(where_clause);
}

}  // namespace kalmo::syntax
