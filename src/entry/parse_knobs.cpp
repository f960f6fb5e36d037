#include "entry/parse_knobs.h"

#include <cassert>
#include <cstddef>
#include <utility>

#include "builder/quote.h"
#include "builder/token_builder.h"
#include "entry/templates.h"
#include "tokens/inline_once.h"
#include "tokens/text.h"

namespace kalmo::entry {

namespace {

// A configuration predicate that the runtime block needs, and the error
// that fires when it does not hold.
struct CfgCheck {
  TokenStream predicate;
  Str message;
};

// The checks of one expansion, at most `kMost` (a flavor needs one or
// none): a fixed array, since a Vec of one more element type costs the
// compile more than all that the list does.
struct CfgChecks {
  static constexpr size_t kMost = 1;
  void add(const CfgCheck& check) {
    assert(size < kMost);
    items[size++] = check;
  }
  const CfgCheck* begin() const { return items; }
  const CfgCheck* end() const { return items + size; }

  CfgCheck items[kMost];
  size_t size = 0;
};

// Where the generated tokens point: the start span leads to the first tree
// of the body's last statement, the end span to its last tree. Errors in
// the runtime call (a wrong crate path, a missing builder method) are thus
// reported where the user's code ends, not at the attribute.
KALMO_INLINE_ONCE StatementSpans generated_spans(const ItemFn& item) {
  return item.last_stmt_spans().value_or(
      StatementSpans{Span::call_site(), Span::call_site()});
}

TokenStream single(const TokenTree& tree) { return TokenStream(tree); }

// `kalmo::runtime::Builder::new_multi_thread()` and the option calls, all
// written with the start span; option values carry call_site.
TokenStream builder_expression(const FinalConfig& config,
                               const TokenStream& crate_path, Span start) {
  const Span call_site = Span::call_site();
  TokenStream builder = config.flavor == RuntimeFlavor::MultiThread
                            ? quote(start, templates::kMultiThreadBuilder,
                                    {{"crate_path", crate_path}})
                            : quote(start, templates::kCurrentThreadBuilder,
                                    {{"crate_path", crate_path}});
  if (config.worker_threads) {
    Text count_text;
    count_text.append_decimal(*config.worker_threads);
    count_text += "usize";
    TokenTree count = TokenTree::literal(count_text, call_site);
    builder = quote(start, templates::kWorkerThreads,
                    {{"builder", builder}, {"count", single(count)}});
  }
  if (config.start_paused) {
    TokenTree paused =
        TokenTree::ident(*config.start_paused ? "true" : "false", call_site);
    builder = quote(start, templates::kStartPaused,
                    {{"builder", builder}, {"paused", single(paused)}});
  }
  if (config.unhandled_panic) {
    builder =
        quote(start, templates::kUnhandledPanic,
              {{"builder", builder},
               {"behavior", config.unhandled_panic->into_tokens(crate_path)}});
  }
  return builder;
}

// `build()`, or `build_local(Default::default())` for the local flavor.
KALMO_INLINE_ONCE TokenStream build_call(RuntimeFlavor flavor, Span start) {
  return flavor == RuntimeFlavor::Local ? quote(start, templates::kBuildLocal)
                                        : quote(start, templates::kBuild);
}

KALMO_INLINE_ONCE CfgChecks cfg_checks(RuntimeFlavor flavor) {
  CfgChecks checks;
  if (flavor == RuntimeFlavor::Local) {
    checks.add(
        {quote(Span::call_site(), templates::kUnstableFlag),
         "The local runtime flavor is only available when `kalmo_unstable` "
         "is set."});
  }
  return checks;
}

// The predicates, separated by `,` with no trailing one.
KALMO_INLINE_ONCE TokenStream predicate_list(const CfgChecks& checks,
                                             Span span) {
  TokenBuilder out(span);
  for (size_t i = 0; i < checks.size; ++i) {
    if (i > 0) out.punct(',');
    out.append(checks.items[i].predicate);
  }
  return std::move(out).build();
}

// One guarded `compile_error!` item per check, all at call_site.
TokenStream compile_error_items(const CfgChecks& checks) {
  const Span call_site = Span::call_site();
  TokenBuilder out;
  for (const CfgCheck& check : checks) {
    TokenTree message =
        TokenTree::literal(quote_string_literal(check.message), call_site);
    out.append(
        quote(call_site, templates::kCompileErrorItem,
              {{"check", check.predicate}, {"message", single(message)}}));
  }
  return std::move(out).build();
}

// The compile errors, the runtime block under `#[cfg(all(…))]` and the
// fall-through block under `#[cfg(not(all(…)))]`, written with the end
// span. `body` is the call_site identifier of the body's binding.
TokenStream last_block(const CfgChecks& checks, const TokenStream& builder,
                       const TokenStream& build, Span end) {
  return quote(end, templates::kLastBlock,
               {{"compile_errors", compile_error_items(checks)},
                {"predicates", predicate_list(checks, end)},
                {"builder", builder},
                {"build", build},
                {"body", quote(Span::call_site(), templates::kBodyName)}});
}

// `let body = async { … };`, and for tests the pinning and the typed
// rebinding that make every test body a future of the same type.
TokenStream body_tokens(const ItemFn& input, bool is_test,
                        const TokenStream& crate_path) {
  const Span call_site = Span::call_site();
  TokenStream body = to_token_stream(input.body());
  TokenStream binding =
      quote(call_site, templates::kBodyBinding, {{"body", body}});
  if (!is_test) return binding;
  TokenStream output = input.sig.output.empty()
                           ? quote(call_site, templates::kUnitType)
                           : input.sig.output_type().to_stream();
  return quote(
      call_site, templates::kTestBody,
      {{"binding", binding}, {"crate_path", crate_path}, {"output", output}});
}

}  // namespace

TokenStream parse_knobs(ItemFn input, bool is_test, FinalConfig config) {
  input.sig.asyncness.reset();

  const auto [start, end] = generated_spans(input);
  const TokenStream crate_path = config.crate_name
                                     ? to_token_stream(*config.crate_name)
                                     : single(TokenTree::ident("kalmo", start));
  const TokenStream builder = builder_expression(config, crate_path, start);
  const TokenStream build = build_call(config.flavor, start);
  const CfgChecks checks = cfg_checks(config.flavor);

  TokenStream header = is_test
                           ? quote(Span::call_site(), templates::kTestAttribute)
                           : TokenStream();
  TokenStream body = body_tokens(input, is_test, crate_path);
  TokenStream tail = last_block(checks, builder, build, end);
  return std::move(input).into_tokens(std::move(header), std::move(body),
                                      std::move(tail));
}

}  // namespace kalmo::entry
