#include "entry/parse_knobs.h"

#include <string>
#include <utility>
#include <vector>

#include "builder/token_builder.h"

namespace kalmo::entry {

namespace {

// A configuration predicate that the runtime block needs, and the error
// that fires when it does not hold.
struct CfgCheck {
  TokenStream predicate;
  std::string message;
};

// Where the generated tokens point: the start span leads to the first tree
// of the body's last statement, the end span to its last tree. Errors in
// the runtime call (a wrong crate path, a missing builder method) are thus
// reported where the user's code ends, not at the attribute.
struct StatementSpans {
  Span start;
  Span end;
};

StatementSpans last_statement_spans(const std::vector<TokenStream>& stmts) {
  if (stmts.empty()) return {Span::call_site(), Span::call_site()};
  const TokenStream& last = stmts.back();
  Span start = last[0].span();
  Span end = last.size() < 2 ? start : last[last.size() - 1].span();
  return {start, end};
}

// `.name(argument)`, with the builder's span on the dot, name and group.
void method_call(TokenBuilder& out, std::string_view name,
                 const TokenStream& argument) {
  out.punct('.').ident(name).group(Delimiter::Parenthesis, argument);
}

TokenStream single(const TokenTree& tree) { return TokenStream(tree); }

// `kalmo::runtime::Builder::new_multi_thread()` and the option calls.
TokenStream builder_expression(const FinalConfig& config,
                               const TokenStream& crate_path, Span start) {
  const Span call_site = Span::call_site();
  TokenBuilder out(start);
  out.append(crate_path).op("::").ident("runtime").op("::").ident("Builder");
  out.op("::");
  out.ident(config.flavor == RuntimeFlavor::MultiThread ? "new_multi_thread"
                                                        : "new_current_thread");
  out.empty_parens();
  if (config.worker_threads) {
    std::string count = std::to_string(*config.worker_threads) + "usize";
    method_call(out, "worker_threads",
                single(TokenTree::literal(count, call_site)));
  }
  if (config.start_paused) {
    method_call(out, "start_paused",
                single(TokenTree::ident(*config.start_paused ? "true" : "false",
                                        call_site)));
  }
  if (config.unhandled_panic) {
    method_call(out, "unhandled_panic",
                config.unhandled_panic->into_tokens(crate_path));
  }
  return std::move(out).build();
}

// `build()`, or `build_local(Default::default())` for the local flavor.
TokenStream build_call(RuntimeFlavor flavor, Span start) {
  TokenBuilder out(start);
  if (flavor == RuntimeFlavor::Local) {
    out.ident("build_local").paren([](TokenBuilder& b) {
      b.ident("Default").op("::").ident("default").empty_parens();
    });
  } else {
    out.ident("build").empty_parens();
  }
  return std::move(out).build();
}

std::vector<CfgCheck> cfg_checks(RuntimeFlavor flavor) {
  std::vector<CfgCheck> checks;
  if (flavor == RuntimeFlavor::Local) {
    checks.push_back(
        {single(TokenTree::ident("kalmo_unstable", Span::call_site())),
         "The local runtime flavor is only available when `kalmo_unstable` "
         "is set."});
  }
  return checks;
}

// The predicates, separated by `,` with no trailing one.
TokenStream predicate_list(const std::vector<CfgCheck>& checks, Span span) {
  TokenBuilder out(span);
  for (size_t i = 0; i < checks.size(); ++i) {
    if (i > 0) out.punct(',');
    out.append(checks[i].predicate);
  }
  return std::move(out).build();
}

// `#[::core::prelude::v1::test]`
TokenStream test_header() {
  TokenBuilder out;
  out.punct('#').bracket([](TokenBuilder& b) {
    b.op("::").ident("core").op("::").ident("prelude").op("::").ident("v1");
    b.op("::").ident("test");
  });
  return std::move(out).build();
}

// `#[cfg(not(kalmo_unstable))] compile_error!("…");` per check.
TokenStream compile_error_items(const std::vector<CfgCheck>& checks) {
  TokenBuilder out;
  for (const CfgCheck& check : checks) {
    out.punct('#').bracket([&](TokenBuilder& b) {
      b.ident("cfg").paren([&](TokenBuilder& cfg) {
        cfg.ident("not").group(Delimiter::Parenthesis, check.predicate);
      });
    });
    out.ident("compile_error").punct('!').paren([&](TokenBuilder& b) {
      b.string(check.message);
    });
    out.punct(';');
  }
  return std::move(out).build();
}

// The compile errors, the runtime block under `#[cfg(all(…))]` and the
// fall-through block under `#[cfg(not(all(…)))]`.
TokenStream last_block(const std::vector<CfgCheck>& checks,
                       const TokenStream& builder, const TokenStream& build,
                       Span end) {
  const TokenStream predicates = predicate_list(checks, end);
  TokenBuilder out(end);
  out.append(compile_error_items(checks));
  // #[cfg(all(predicates))]
  out.punct('#').bracket([&](TokenBuilder& b) {
    b.ident("cfg").paren([&](TokenBuilder& cfg) {
      cfg.ident("all").group(Delimiter::Parenthesis, predicates);
    });
  });
  // #[allow(clippy::expect_used, clippy::diverging_sub_expression,
  //         clippy::needless_return, clippy::unwrap_in_result)]
  out.punct('#').bracket([](TokenBuilder& b) {
    b.ident("allow").paren([](TokenBuilder& lints) {
      lints.ident("clippy").op("::").ident("expect_used").punct(',');
      lints.ident("clippy").op("::").ident("diverging_sub_expression");
      lints.punct(',');
      lints.ident("clippy").op("::").ident("needless_return").punct(',');
      lints.ident("clippy").op("::").ident("unwrap_in_result");
    });
  });
  // { return builder.enable_all().build().expect("…").block_on(body); }
  out.brace([&](TokenBuilder& b) {
    b.ident("return").append(builder);
    b.punct('.').ident("enable_all").empty_parens();
    b.punct('.').append(build);
    b.punct('.').ident("expect").paren([](TokenBuilder& message) {
      message.string("Failed building the Runtime");
    });
    method_call(b, "block_on",
                single(TokenTree::ident("body", Span::call_site())));
    b.punct(';');
  });
  // #[cfg(not(all(predicates)))]
  out.punct('#').bracket([&](TokenBuilder& b) {
    b.ident("cfg").paren([&](TokenBuilder& cfg) {
      cfg.ident("not").paren([&](TokenBuilder& negated) {
        negated.ident("all").group(Delimiter::Parenthesis, predicates);
      });
    });
  });
  // { panic!("fell through checks") }
  out.brace([](TokenBuilder& b) {
    b.ident("panic").punct('!').paren(
        [](TokenBuilder& message) { message.string("fell through checks"); });
  });
  return std::move(out).build();
}

// `let body = async { … };`, and for tests the pinning and the typed
// rebinding that make every test body a future of the same shape.
TokenStream body_tokens(const ItemFn& input, bool is_test,
                        const TokenStream& crate_path) {
  TokenBuilder out;
  out.ident("let").ident("body").punct('=').ident("async");
  input.body().append_to(out);
  out.punct(';');
  if (!is_test) return std::move(out).build();

  // kalmo::pin!(body);
  out.append(crate_path)
      .op("::")
      .ident("pin")
      .punct('!')
      .paren([](TokenBuilder& b) { b.ident("body"); });
  out.punct(';');
  // let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = T>>
  //     = body;
  out.ident("let").ident("body").punct(':');
  out.op("::").ident("core").op("::").ident("pin").op("::").ident("Pin");
  out.punct('<').punct('&').ident("mut").ident("dyn");
  out.op("::").ident("core").op("::").ident("future").op("::").ident("Future");
  out.punct('<').ident("Output").punct('=');
  if (input.sig.output) {
    out.append(*input.sig.output->ty);
  } else {
    out.empty_parens();
  }
  out.op(">>").punct('=').ident("body").punct(';');
  return std::move(out).build();
}

}  // namespace

TokenStream parse_knobs(ItemFn input, bool is_test, FinalConfig config) {
  input.sig.asyncness.reset();

  const auto [start, end] = last_statement_spans(input.stmts);
  const TokenStream crate_path = config.crate_name
                                     ? to_token_stream(*config.crate_name)
                                     : single(TokenTree::ident("kalmo", start));
  const TokenStream builder = builder_expression(config, crate_path, start);
  const TokenStream build = build_call(config.flavor, start);
  const std::vector<CfgCheck> checks = cfg_checks(config.flavor);

  TokenStream header = is_test ? test_header() : TokenStream();
  TokenStream body = body_tokens(input, is_test, crate_path);
  TokenStream tail = last_block(checks, builder, build, end);
  return std::move(input).into_tokens(std::move(header), std::move(body),
                                      std::move(tail));
}

}  // namespace kalmo::entry
