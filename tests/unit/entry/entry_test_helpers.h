#pragma once

// Shared fixtures of the entry-point tests: a macro call written as one
// line of Rust, `(arguments) item`, lexed once so that every span of the
// arguments and of the item can be looked up in the same source.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "builder/macro_error.h"
#include "entry/item_fn.h"
#include "test_support.h"
#include "tokens/token_stream.h"

namespace kalmo::entry::testing {

struct MacroCall {
  TokenStream source;  // the whole lexed text
  TokenStream args;    // the contents of the leading parenthesis group
  TokenStream item;    // everything after it
};

// `call` is "(args) item".
inline MacroCall lex_call(std::string_view call) {
  MacroCall result;
  result.source = lex_ok(call);
  if (result.source.empty() ||
      !result.source[0].is_group(Delimiter::Parenthesis)) {
    ADD_FAILURE() << "a macro call starts with its argument group: " << call;
    return result;
  }
  result.args = result.source[0].stream();
  Vec<TokenTree> item(result.source.begin() + 1, result.source.end());
  result.item = TokenStream(std::move(item));
  return result;
}

// The span of the `nth` token with this text in `stream` (depth first);
// call_site for an empty text.
inline Span span_of(const TokenStream& stream, std::string_view text,
                    size_t nth = 0) {
  if (text.empty()) return Span::call_site();
  const TokenTree* tree = find_token(stream, text, nth);
  if (tree == nullptr) {
    ADD_FAILURE() << "no token `" << text << "` #" << nth;
    return Span::call_site();
  }
  return tree->span();
}

// The parsed function; on failure the test fails and gets a stand-in.
inline ItemFn parse_item_ok(const TokenStream& item) {
  Result<ItemFn> parsed = ItemFn::parse(item);
  if (parsed.ok()) return parsed.take();
  ADD_FAILURE() << "not a function: " << parsed.error().message();
  Result<ItemFn> stand_in = ItemFn::parse(lex_ok("fn not_parsed() {}"));
  return stand_in.take();
}

// Fails unless `error` holds exactly one message with this text, starting
// at `start` and ending at `end`.
inline void expect_single_message(const MacroError& error,
                                  std::string_view text, Span start, Span end) {
  ASSERT_EQ(error.messages().size(), 1u);
  EXPECT_EQ(error.messages()[0].text, text);
  EXPECT_EQ(error.messages()[0].start, start);
  EXPECT_EQ(error.messages()[0].end, end);
}

}  // namespace kalmo::entry::testing
