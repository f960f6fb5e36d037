#pragma once

// The drivers of `main`/`main_rt` and `test`/`test_rt`. They never fail:
// an item that is not a readable function comes back untouched, and a
// wrong argument list or first check still expands the function, with a
// fixed fallback configuration; in both cases the error follows.

#include "builder/macro_error.h"
#include "entry/configuration.h"
#include "syntax/attr.h"
#include "tokens/token_stream.h"

namespace kalmo::entry {

// A current-thread runtime without options, for expansions whose
// arguments were rejected.
inline const FinalConfig FALLBACK_CONFIG{
    .flavor = RuntimeFlavor::CurrentThread,
    .worker_threads = nullopt,
    .start_paused = nullopt,
    .crate_name = nullopt,
    .unhandled_panic = nullopt,
};

// `#[kalmo::main]`; a function named `main` may take no parameters.
TokenStream main(TokenStream args, TokenStream item, bool multi_thread_enabled);

// `#[kalmo::test]`; the function must carry no other test attribute.
TokenStream test(TokenStream args, TokenStream item, bool multi_thread_enabled);

// `#[test]`, `#[core::prelude::*::test]` or `#[std::prelude::*::test]`
// (with or without a leading `::` for the four-segment forms), written as a
// bare path.
bool is_test_attribute(const syntax::Attribute& attr);

// `tokens` followed by the rendered `error`.
TokenStream token_stream_with_error(TokenStream tokens, MacroError error);

}  // namespace kalmo::entry
