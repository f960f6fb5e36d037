/*
 * Checks the Rust code that `main` and `test` put in place of an `async fn`, and the span each
 * written token carries. A case is one string, options in parentheses and then the function, which
 * `lex_call` splits into `args` and `item` for the macro under test. Listing tests compare the
 * whole output with expected Rust text; span tests pick single tokens by text and occurrence and
 * compare them with tokens of `call.source`. Occurrences count from zero in reading order, nested
 * groups included, so reordering the expansion shifts the indices.
 */
#include "entry/parse_knobs.h"

#include <gtest/gtest.h>

#include <string>

#include "entry/driver.h"
#include "entry_test_helpers.h"
#include "test_support.h"

namespace kalmo::entry {
namespace {

using testing::lex_call;
using testing::MacroCall;
using testing::span_of;

// Each macro comes in two forms that differ only in the last argument `expand` passes: true for
// `Main` and `Test`, false for the two `Rt` names.
enum class Macro { Main, MainRt, Test, TestRt };

TokenStream expand(Macro macro, const MacroCall& call) {
  switch (macro) {
    case Macro::Main:
      return main(call.args, call.item, true);
    case Macro::MainRt:
      return main(call.args, call.item, false);
    case Macro::Test:
      return test(call.args, call.item, true);
    case Macro::TestRt:
      return test(call.args, call.item, false);
  }
  return {};
}

// `call` holds the options and the item in one string. Line breaks and indentation in `output` are
// free, as they do not become tokens.
struct Listing {
  Macro macro;
  const char* call;
  const char* output;
};

void expect_listing(const Listing& listing) {
  SCOPED_TRACE(listing.call);
  EXPECT_TOKENS_EQ(expand(listing.macro, lex_call(listing.call)),
                   listing.output);
}

// With no options `main` builds a multi-thread runtime and `test` a current-thread one. A test
// also pins its body and gives it a `dyn Future` type whose `Output` is the declared return type,
// or `()` without one.
TEST(ParseKnobs, DocumentedExamples) {
  // An empty `all()` is true in Rust, so the first `cfg` block is compiled and the panic block
  // dropped. With `all(kalmo_unstable)` the flag decides, and a build without it meets the
  // `compile_error!`.
  const Listing cases[] = {
      {Macro::Main, "() async fn main() {}", R"(
fn main() {
    let body = async {};
    #[cfg(all())]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return kalmo::runtime::Builder::new_multi_thread()
            .enable_all()
            .build()
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all()))]
    {
        panic!("fell through checks")
    }
})"},
      {Macro::Test, "() async fn adds() { assert_eq!(1 + 1, 2); }", R"(
#[::core::prelude::v1::test]
fn adds() {
    let body = async { assert_eq!(1 + 1, 2); };
    kalmo::pin!(body);
    let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = ()>> = body;
    #[cfg(all())]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return kalmo::runtime::Builder::new_current_thread()
            .enable_all()
            .build()
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all()))]
    {
        panic!("fell through checks")
    }
})"},
      {Macro::Main,
       R"((flavor = "current_thread", start_paused = true) async fn main() { run().await })",
       R"(
fn main() {
    let body = async { run().await };
    #[cfg(all())]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return kalmo::runtime::Builder::new_current_thread()
            .start_paused(true)
            .enable_all()
            .build()
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all()))]
    {
        panic!("fell through checks")
    }
})"},
      {Macro::Main, R"((flavor = "local") async fn main() { work().await; })",
       R"(
fn main() {
    let body = async { work().await; };
    #[cfg(not(kalmo_unstable))]
    compile_error!("The local runtime flavor is only available when `kalmo_unstable` is set.");
    #[cfg(all(kalmo_unstable))]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return kalmo::runtime::Builder::new_current_thread()
            .enable_all()
            .build_local(Default::default())
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all(kalmo_unstable)))]
    {
        panic!("fell through checks")
    }
})"},
      {Macro::Main,
       R"((flavor = "multi_thread", worker_threads = 2) pub async fn serve() -> u32 { 7 })",
       R"(
pub fn serve() -> u32 {
    let body = async { 7 };
    #[cfg(all())]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return kalmo::runtime::Builder::new_multi_thread()
            .worker_threads(2usize)
            .enable_all()
            .build()
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all()))]
    {
        panic!("fell through checks")
    }
})"},
      {Macro::Test,
       R"((flavor = "current_thread", start_paused = true, unhandled_panic = "shutdown_runtime", crate = "my_rt") async fn runs() -> Result<(), String> { Ok(()) })",
       R"(
#[::core::prelude::v1::test]
fn runs() -> Result<(), String> {
    let body = async { Ok(()) };
    my_rt::pin!(body);
    let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = Result<(), String> >> = body;
    #[cfg(all())]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return my_rt::runtime::Builder::new_current_thread()
            .start_paused(true)
            .unhandled_panic(my_rt::runtime::UnhandledPanic::ShutdownRuntime)
            .enable_all()
            .build()
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all()))]
    {
        panic!("fell through checks")
    }
})"},
  };
  for (const Listing& listing : cases) expect_listing(listing);
}

// The inner attribute `#![allow(unused)]` leaves the body, loses its `!` and lands between
// `#[inline]` and the test attribute. An option given as false is still written, as
// `.start_paused(false)`.
TEST(ParseKnobs, LocalTestWithOptionsInFixedOrderUnderALeadingColonCrate) {
  // Options come out as worker_threads, start_paused, unhandled_panic,
  // whatever their order; the crate path is written as given, `::` and
  // all, in its three places.
  expect_listing(
      {Macro::TestRt,
       R"((unhandled_panic = "ignore", crate = "::rt::inner", start_paused = false, flavor = "local") #[inline] pub(crate) async fn t() -> u8 { #![allow(unused)] let x = 1; x })",
       R"(
#[inline]
#[allow(unused)]
#[::core::prelude::v1::test]
pub(crate) fn t() -> u8 {
    let body = async { let x = 1; x };
    ::rt::inner::pin!(body);
    let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = u8>> = body;
    #[cfg(not(kalmo_unstable))]
    compile_error!("The local runtime flavor is only available when `kalmo_unstable` is set.");
    #[cfg(all(kalmo_unstable))]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return ::rt::inner::runtime::Builder::new_current_thread()
            .start_paused(false)
            .unhandled_panic(::rt::inner::runtime::UnhandledPanic::Ignore)
            .enable_all()
            .build_local(Default::default())
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all(kalmo_unstable)))]
    {
        panic!("fell through checks")
    }
})"});
}

// The worker count gains a suffix on its way out: `worker_threads = 1` becomes `1usize`. With no
// return type declared, the future's `Output` is written as `()`.
TEST(ParseKnobs, MultiThreadTestWithCrateAndOneWorker) {
  // A test may be called `main` and take parameters; qualifiers other than
  // `async`, the parameters and the where clause stay.
  expect_listing(
      {Macro::Test,
       R"((worker_threads = 1, crate = "a::b", flavor = "multi_thread") async unsafe fn main(x: u8) where u8: Copy { x; })",
       R"(
#[::core::prelude::v1::test]
unsafe fn main(x: u8) where u8: Copy {
    let body = async { x; };
    a::b::pin!(body);
    let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = ()>> = body;
    #[cfg(all())]
    #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return, clippy::unwrap_in_result)]
    {
        return a::b::runtime::Builder::new_multi_thread()
            .worker_threads(1usize)
            .enable_all()
            .build()
            .expect("Failed building the Runtime")
            .block_on(body);
    }
    #[cfg(not(all()))]
    {
        panic!("fell through checks")
    }
})"});
}

// The configuration is filled in by hand and handed straight to `parse_knobs`, so `start_paused`
// can meet a multi-thread runtime here.
TEST(ParseKnobs, WritesEveryOptionTheConfigurationHolds) {
  // Outside what `build` produces, but the expansion does not judge: every
  // option present is written, in its fixed place.
  MacroCall call = lex_call("() async fn f() {}");
  FinalConfig config;
  config.flavor = RuntimeFlavor::MultiThread;
  // The largest 64-bit value must come out digit for digit; passing through a signed or narrower
  // integer would change it.
  config.worker_threads = UINT64_MAX;
  config.start_paused = true;
  config.unhandled_panic = UnhandledPanic::Ignore;
  TokenStream out =
      parse_knobs(testing::parse_item_ok(call.item), false, std::move(config));
  // Brace 0 is the function's body, 1 the empty `async {}` and 2 the block that builds the
  // runtime, whose contents are compared below.
  const TokenTree* block = find_token(out, "{", 2);
  ASSERT_NE(block, nullptr);
  EXPECT_TOKENS_EQ(block->stream(), R"(
    return kalmo::runtime::Builder::new_multi_thread()
        .worker_threads(18446744073709551615usize)
        .start_paused(true)
        .unhandled_panic(kalmo::runtime::UnhandledPanic::Ignore)
        .enable_all()
        .build()
        .expect("Failed building the Runtime")
        .block_on(body);)");
}

// The spans that the expansion gives its own tokens, for a current-thread
// runtime without options.
void expect_expansion_spans(const TokenStream& out, Span start, Span end,
                            bool is_test) {
  // The user's body is written ahead of the runtime block, so an item passed to this helper must
  // not contain names such as `return`, `build` or `expect`: the lookup would find the user's
  // token instead of the expansion's.
  const Span call_site = Span::call_site();
  // The default crate path (twice for a test) and the builder head carry
  // the start span...
  EXPECT_EQ(span_of(out, "kalmo", 0), start);
  if (is_test) {
    EXPECT_EQ(span_of(out, "kalmo", 1), start);
  }
  EXPECT_EQ(span_of(out, "runtime"), start);
  EXPECT_EQ(span_of(out, "Builder"), start);
  EXPECT_EQ(span_of(out, "new_current_thread"), start);
  EXPECT_EQ(span_of(out, "build"), start);
  // ...the rest of the runtime block the end span...
  EXPECT_EQ(span_of(out, "cfg", 0), end);
  // Without the local flavor's guard in front, 0 is `cfg(all())` and 1 is `cfg(not(all()))`.
  EXPECT_EQ(span_of(out, "cfg", 1), end);
  EXPECT_EQ(span_of(out, "allow"), end);
  EXPECT_EQ(span_of(out, "clippy", 3), end);
  EXPECT_EQ(span_of(out, "return"), end);
  EXPECT_EQ(span_of(out, "enable_all"), end);
  EXPECT_EQ(span_of(out, "expect"), end);
  EXPECT_EQ(span_of(out, "\"Failed building the Runtime\""), end);
  EXPECT_EQ(span_of(out, "block_on"), end);
  EXPECT_EQ(span_of(out, "panic"), end);
  EXPECT_EQ(span_of(out, "\"fell through checks\""), end);
  // ...and the binding of the body call_site, where it is used as well.
  EXPECT_EQ(span_of(out, "let"), call_site);
  // The item's own `async` is dropped from the signature, so the first one left opens the block
  // bound to `body`.
  EXPECT_EQ(span_of(out, "async"), call_site);
  EXPECT_EQ(span_of(out, "body", 0), call_site);
  // This is the argument of `block_on`. In `main` only `let body` (0) precedes it, giving 1; a
  // test adds `pin!(body)` (1), `let body:` (2) and `= body` (3), giving 4.
  EXPECT_EQ(span_of(out, "body", is_test ? 4 : 1), call_site);
  if (is_test) {
    // `#[::core::prelude::v1::test]`, after any moved inner attribute.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      // An attribute is two neighboring trees, `#` and a bracket group. Searching the group for
      // `prelude` passes over one moved out of the body, such as `#[deny(x)]`.
      if (out[i].is_punct('#') && find_token(out[i + 1].stream(), "prelude")) {
        EXPECT_EQ(out[i].span(), call_site);
        EXPECT_EQ(out[i + 1].span(), call_site);
      }
    }
    EXPECT_EQ(span_of(out, "test"), call_site);
    EXPECT_EQ(span_of(out, "pin"), call_site);
    EXPECT_EQ(span_of(out, "Future"), call_site);
  }
}

// The start and end spans are those of the first and last token trees of the body's last top-level
// statement; each row names the two by text and occurrence.
TEST(ParseKnobs, SpansFollowTheLastStatement) {
  struct Case {
    const char* item;
    const char* start;
    // Counts over the whole call, including the options put in front of the item below. For
    // `a.b(x)` the expected `(` is number 2: the options are 0, `f()` is 1 and `(x)` is 2.
    size_t start_nth;
    const char* end;
    size_t end_nth;
  };
  // A group is a single tree, so the `;` inside the closure does not end the statement `g(...)`.
  // Its `(` is number 3, after the options (0), `f()` (1) and `deny(x)` (2).
  const Case cases[] = {
      // Empty body: call_site for both.
      {"async fn f() {}", "", 0, "", 0},
      // One tree: the same span twice.
      {"async fn f() { 7 }", "7", 0, "7", 0},
      {"async fn f() { a(); { b } }", "{", 1, "{", 1},
      {"async fn f() { a(); b }", "b", 0, "b", 0},
      // Ended by `;`: the end is that `;`.
      {"async fn f() { a(); assert_eq!(1 + 1, 2); }", "assert_eq", 0, ";", 1},
      {"async fn f() { a(); ; }", ";", 1, ";", 1},
      // Ended by an expression: its last tree.
      {"async fn f() { let a = 1; a.b(x) }", "a", 1, "(", 2},
      // Only the top level counts; inner attributes are not statements.
      {"async fn f() { #![deny(x)] g(|| { h(); }) }", "g", 0, "(", 3},
      {"async fn f() { #![deny(x)] }", "", 0, "", 0},
  };
  for (const Case& c : cases) {
    for (bool is_test : {false, true}) {
      SCOPED_TRACE(std::string(c.item) + (is_test ? " (test)" : " (main)"));
      // The flavor is spelled out because `main` would otherwise build a multi-thread runtime,
      // while the helper looks for `new_current_thread`.
      MacroCall call =
          lex_call(std::string("(flavor = \"current_thread\") ") + c.item);
      TokenStream out = is_test ? test(call.args, call.item, true)
                                : main(call.args, call.item, true);
      expect_expansion_spans(out, span_of(call.source, c.start, c.start_nth),
                             span_of(call.source, c.end, c.end_nth), is_test);
    }
  }
}

TEST(ParseKnobs, InterpolatedTokensKeepTheirSpans) {
  MacroCall call = lex_call(
      R"((crate = "my_rt", unhandled_panic = "ignore", start_paused = false) async fn t() -> Vec<u8> { x })");
  TokenStream out = test(call.args, call.item, true);
  // The source names the crate in a string literal, so the search text includes the quotes; the
  // output has a bare path carrying that literal's span.
  const Span crate_span = span_of(call.source, "\"my_rt\"");
  // The crate path in its three places: `pin!`, the builder head and the
  // `unhandled_panic` value.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(span_of(out, "my_rt", i), crate_span);
  EXPECT_EQ(find_token(out, "my_rt", 3), nullptr);
  // What `UnhandledPanic::into_tokens` adds, and option values: call_site.
  EXPECT_EQ(span_of(out, "runtime", 1), Span::call_site());
  EXPECT_EQ(span_of(out, "UnhandledPanic"), Span::call_site());
  EXPECT_EQ(span_of(out, "Ignore"), Span::call_site());
  // The user wrote a `false` too, but this one is made from the stored option value and does not
  // keep the source position.
  EXPECT_EQ(span_of(out, "false"), Span::call_site());
  // The method names and their groups: the start span (here `x`).
  const Span start = span_of(call.source, "x");
  EXPECT_EQ(span_of(out, "start_paused"), start);
  EXPECT_EQ(span_of(out, "unhandled_panic"), start);
  // The return type inside the future's type, and the body's braces.
  EXPECT_EQ(span_of(out, "Vec", 1), span_of(call.source, "Vec"));
  // The one brace group of the source yields two in the output, the new function's body (0) and
  // the `async` block (1), both pointing at the original.
  EXPECT_EQ(span_of(out, "{", 0), span_of(call.source, "{"));
  EXPECT_EQ(span_of(out, "{", 1), span_of(call.source, "{"));

  // With no declared return type there is no source token to take a span from, so the `()` is the
  // expansion's own.
  MacroCall unit = lex_call("() async fn t() { x }");
  TokenStream unit_out = test(unit.args, unit.item, true);
  // `fn t()`, `pin!(body)`, then the `()` of `Output = ()`.
  const TokenTree* unit_type = find_token(unit_out, "(", 2);
  ASSERT_NE(unit_type, nullptr);
  EXPECT_TRUE(unit_type->stream().empty());
  EXPECT_EQ(unit_type->span(), Span::call_site());
}

// The local flavor writes its `compile_error!` guard ahead of the runtime block, which moves that
// block's two `cfg`s from 0 and 1 to 1 and 2.
TEST(ParseKnobs, LocalFlavorGuardsCarryCallSite) {
  MacroCall call = lex_call(R"((flavor = "local") async fn f() { a; b })");
  TokenStream out = main(call.args, call.item, true);
  const Span start = span_of(call.source, "b");
  const Span end = start;
  // #[cfg(not(kalmo_unstable))] compile_error!("…");
  EXPECT_EQ(span_of(out, "cfg", 0), Span::call_site());
  EXPECT_EQ(span_of(out, "not", 0), Span::call_site());
  EXPECT_EQ(span_of(out, "compile_error"), Span::call_site());
  // The flag is an identifier in the guard, in `all` and in `not(all)`. Its mention in the error
  // message is inside a string literal, one token, and is not counted.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(span_of(out, "kalmo_unstable", i), Span::call_site());
  }
  // #[cfg(all(kalmo_unstable))] and #[cfg(not(all(kalmo_unstable)))]
  EXPECT_EQ(span_of(out, "cfg", 1), end);
  EXPECT_EQ(span_of(out, "cfg", 2), end);
  EXPECT_EQ(span_of(out, "not", 1), end);
  EXPECT_EQ(span_of(out, "build_local"), start);
  EXPECT_EQ(span_of(out, "Default"), start);
  EXPECT_EQ(span_of(out, "default"), start);
}

}  // namespace
}  // namespace kalmo::entry
