/*
 * Runs the two entry points, `main` and `test`, on macro calls lexed from short Rust snippets and
 * checks the token stream they give back. split() cuts an output at its first rendered error into
 * the expanded item and a list of errors. The table tests check the two halves apart: the item
 * against what a valid `current_thread` call gives for the same function, the errors by text and
 * by span. Expected spans come from the very stream that lex_call() cut the arguments and the item
 * from. The last test feeds in a lazily loaded body instead of lexed text, to see which groups get
 * opened.
 */
#include "entry/driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entry_test_helpers.h"
#include "fragment_support.h"
#include "test_support.h"

namespace kalmo::entry {
namespace {

using testing::lex_call;
using testing::MacroCall;
using testing::span_of;

// One rendered `::core::compile_error! { "…" }`: its text without the
// quotes and its two spans.
struct RenderedError {
  std::string literal;
  Span start;
  Span end;
};

struct Output {
  TokenStream expansion;  // everything before the first rendered error
  std::vector<RenderedError> errors;
  bool well_formed = true;  // nothing but errors after the first one
};

// The shape is eight sibling trees, `:` `:` `core` `:` `:` `compile_error` `!` and the group, at
// offsets 0 to 7, which is why `i + 7` has to be in range. Offsets 3, 4, 6 and 7 are not compared
// here; split() looks at the group itself.
bool starts_error(const TokenStream& out, size_t i) {
  return i + 7 < out.size() && out[i].is_punct(':') &&
         out[i + 1].is_punct(':') && out[i + 2].is_keyword("core") &&
         out[i + 5].is_keyword("compile_error");
}

// Looks at top-level trees only, so an error nested inside a group would stay part of the
// expansion. With no error in `out` the scan runs to the end: the expansion is then the whole
// stream, the list is empty and `well_formed` stays true.
Output split(const TokenStream& out) {
  Output result;
  size_t i = 0;
  while (i < out.size() && !starts_error(out, i)) ++i;
  result.expansion = TokenStream(Vec<TokenTree>(out.begin(), out.begin() + i));
  while (i < out.size()) {
    // The order of these tests matters: starts_error() has shown that `i + 7` is in range before
    // the group is read, and the size test comes before tree 0 of the group is taken.
    if (!starts_error(out, i) || !out[i + 7].is_group(Delimiter::Brace) ||
        out[i + 7].stream().size() != 1) {
      // Errors collected so far are kept, so the count alone does not tell that the tail was cut
      // short.
      result.well_formed = false;
      break;
    }
    std::string_view text = out[i + 7].stream()[0].text();
    // Drops the first and the last character: a literal `"1"` has three, so `substr(1, 1)` leaves
    // `1`. Escapes are not decoded; the text stays as the token spells it. The start is the span
    // of the first `:`, the end that of the brace group.
    result.errors.push_back({std::string(text.substr(1, text.size() - 2)),
                             out[i].span(), out[i + 7].span()});
    i += 8;
  }
  return result;
}

// The function that a `flavor = "current_thread"` call gives for the same
// async item (without any error of its own, such as the one for `main`
// with parameters): what the fallback configuration must produce.
TokenStream current_thread_expansion(bool is_test, const MacroCall& call) {
  // The flavor is given and valid, so the arguments add no error, and the result does not depend
  // on the default flavor.
  TokenStream args = lex_ok("flavor = \"current_thread\"");
  TokenStream out =
      is_test ? test(args, call.item, true) : main(args, call.item, true);
  return split(out).expansion;
}

// Four items that are not one function with a body: a struct, a function ending in `;`, a function
// with a token behind it, and a constant. The first also has a bad `flavor`, yet exactly one error
// is expected, so a problem in the arguments is not reported on top of the parse error.
TEST(Driver, ReturnsAnUnreadableItemUntouchedFollowedByTheParseError) {
  for (const char* call_text :
       {"(flavor = 1) struct S;", "() fn f();", "(worker_threads) fn f() {} x",
        "() const X: u8 = 1;"}) {
    for (bool is_test : {false, true}) {
      SCOPED_TRACE(call_text);
      MacroCall call = lex_call(call_text);
      // Number the item's trees as the compiler bridge would.
      Vec<TokenTree> numbered;
      for (const TokenTree& tree : call.item) {
        // The size is read before the push, so the trees get 100, 101, 102 and so on. With a
        // different number on each, a tree that was rebuilt or moved would show up in the origin
        // comparison below.
        numbered.push_back(TokenTree(tree).with_origin(100 + numbered.size()));
      }
      TokenStream item(numbered);
      TokenStream out =
          is_test ? test(call.args, item, true) : main(call.args, item, true);
      Output parts = split(out);
      ASSERT_TRUE(parts.well_formed);
      EXPECT_EQ(parts.errors.size(), 1u);
      // Ends the test on a mismatch, because the loop indexes both streams with the same `i`.
      ASSERT_EQ(parts.expansion.size(), item.size());
      for (size_t i = 0; i < item.size(); ++i) {
        EXPECT_EQ(parts.expansion[i].origin(), item[i].origin());
        EXPECT_EQ(parts.expansion[i].span(), item[i].span());
      }
    }
  }
}

// Each case has exactly one error and still gets a complete function. The expected function comes
// from the driver itself, called with a valid flavor, so this table shows that the two agree; the
// literal text of such an expansion is written out in FallbackForAFunctionWithoutAsync.
TEST(Driver, ExpandsWithTheFallbackAndAppendsTheErrorLast) {
  struct Case {
    bool is_test;
    // Goes in as the last argument of `main` or `test`. The one case that passes false has empty
    // arguments, so no token can be blamed for the flavor and the error lands on the call site.
    bool multi_thread_enabled;
    const char* call;
    const char* message;  // nullptr: the argument parser's own wording
    const char* start;    // token where the message starts, "" call_site
    const char* end;
  };
  const Case cases[] = {
      {false, true, R"((flavor = "bogus") async fn f() { x })",
       "No such runtime flavor `bogus`. The runtime flavors are "
       "`current_thread`, `local`, and `multi_thread`.",
       "\"bogus\"", "\"bogus\""},
      {false, true,
       R"((flavor = "multi_thread", worker_threads = 0) async fn f() { x })",
       "`worker_threads` may not be 0.", "0", "0"},
      {false, false, "() async fn f() { x; }",
       "The default runtime flavor is `multi_thread`, but the "
       "`rt-multi-thread` feature is disabled.",
       "", ""},
      {true, true, "(start_paused = 1) #[a] async fn t() -> u8 { 1 }",
       "Failed to parse value of `start_paused` as bool.", "1", "1"},
      // The function is named `main` and takes a parameter: the arguments,
      // malformed as they are, are never read.
      {false, true, "(,, flavor) async fn main(x: u8) {}",
       "the main function cannot accept arguments", "main", "main"},
      {false, true, "() async fn main(&self) {}",
       "the main function cannot accept arguments", "main", "main"},
      // Malformed argument lists: the parser's own message.
      {false, true, "(flavor = \"current_thread\",,) async fn f() {}", nullptr,
       nullptr, nullptr},
      {true, true, "(flavor =) async fn f() {}", nullptr, nullptr, nullptr},
      {true, true, "(worker_threads = 2 flavor) async fn f() {}", nullptr,
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    MacroCall call = lex_call(c.call);
    TokenStream out = c.is_test
                          ? test(call.args, call.item, c.multi_thread_enabled)
                          : main(call.args, call.item, c.multi_thread_enabled);
    Output parts = split(out);
    ASSERT_TRUE(parts.well_formed);
    ASSERT_EQ(parts.errors.size(), 1u);
    // Checked before the early `continue`, so the cases without an expected message are held to
    // the fallback as well.
    EXPECT_TOKENS_EQ(parts.expansion,
                     current_thread_expansion(c.is_test, call));
    if (c.message == nullptr) continue;
    EXPECT_EQ(parts.errors[0].literal, c.message);
    // span_of() takes the first match, depth first and with the arguments included, so the token
    // named in a case must not occur earlier in the call.
    EXPECT_EQ(parts.errors[0].start, span_of(call.source, c.start));
    EXPECT_EQ(parts.errors[0].end, span_of(call.source, c.end));
  }
}

// Spells out the whole fallback. The call asks for `multi_thread`, but the builder is the
// current-thread one. The body is wrapped in an `async` block although the function was not async,
// and the declared `u8` becomes the `Output` of the pinned future. The error follows the function
// and starts at `fn`, the place where the keyword is missing.
TEST(Driver, FallbackForAFunctionWithoutAsync) {
  MacroCall call =
      lex_call(R"((flavor = "multi_thread") pub fn t() -> u8 { 1 })");
  TokenStream out = test(call.args, call.item, true);
  EXPECT_TOKENS_EQ(out, R"(
#[::core::prelude::v1::test]
pub fn t() -> u8 {
    let body = async { 1 };
    kalmo::pin!(body);
    let body: ::core::pin::Pin< &mut dyn ::core::future::Future<Output = u8>> = body;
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
}
::core::compile_error! { "the `async` keyword is missing from the function declaration" })");
  Output parts = split(out);
  ASSERT_EQ(parts.errors.size(), 1u);
  EXPECT_EQ(parts.errors[0].start, span_of(call.source, "fn"));
}

// Here `multi_thread` is enabled, so empty arguments are fine. The second case shows that a single
// trailing comma in the arguments is accepted, unlike the double one in the table above.
TEST(Driver, AcceptsWhatIsNoErrorAtAll) {
  struct Case {
    bool is_test;
    const char* call;
  };
  const Case cases[] = {
      {false, "() async fn main() {}"},
      {false, "(flavor = \"current_thread\",) async fn main() {}"},
      // The parameter rule is for `main` alone, and only under `main`.
      {false, "() async fn start(x: u8) {}"},
      {true, "() async fn main(x: u8) {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    MacroCall call = lex_call(c.call);
    TokenStream out = c.is_test ? test(call.args, call.item, true)
                                : main(call.args, call.item, true);
    Output parts = split(out);
    EXPECT_TRUE(parts.errors.empty());
    // The function ends with its own body. A rendered error ends in a brace group too, so it is
    // the empty list above that rules errors out.
    EXPECT_TRUE(out[out.size() - 1].is_group(Delimiter::Brace));
  }
}

// The attribute may be a plain or raw `test`, or a path through the prelude of `core` or `std`,
// with or without leading colons, and may stand before the function or at the start of its body.
// With several of them, only the first in source order is reported.
TEST(Driver, ReportsTheFirstRemainingTestAttribute) {
  const char* const kMessage =
      "second test attribute is supplied, consider removing or changing the "
      "order of your test attributes";
  struct Case {
    const char* call;
    // Counts from 0 over the whole call, depth first. In the `#[doc = "x"]` case the `#` of `doc`
    // is 0, that of `allow` is 1 and that of the inner `test` is 2.
    size_t attribute;  // which `#` of the call starts the reported attribute
  };
  const Case cases[] = {
      {"() #[test] async fn t() {}", 0},
      {"() #[r#test] async fn t() {}", 0},
      {"() #[core::prelude::v1::test] async fn t() {}", 0},
      {"() #[::core::prelude::v1::test] async fn t() {}", 0},
      {"() #[std::prelude::v1::test] async fn t() {}", 0},
      {"() #[::std::prelude::rust_2024::test] async fn t() {}", 0},
      {"() async fn t() { #![test] }", 0},
      {"() #[inline] #[test] #[core::prelude::v1::test] async fn t() {}", 1},
      {"() #[test] async fn t() { #![test] }", 0},
      {"() #[doc = \"x\"] async fn t() { #![allow(x)] #![test] }", 2},
      // The arguments are not read once a test attribute is found.
      {"(flavor = 1,,) #[test] async fn t() {}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    MacroCall call = lex_call(c.call);
    TokenStream out = test(call.args, call.item, true);
    Output parts = split(out);
    ASSERT_TRUE(parts.well_formed);
    ASSERT_EQ(parts.errors.size(), 1u);
    EXPECT_EQ(parts.errors[0].literal, kMessage);
    EXPECT_EQ(parts.errors[0].start, span_of(call.source, "#", c.attribute));
    // The same index finds the bracket group because in these calls every `#` has exactly one `[`
    // group and no other brackets occur.
    EXPECT_EQ(parts.errors[0].end, span_of(call.source, "[", c.attribute));
    EXPECT_TOKENS_EQ(parts.expansion, current_thread_expansion(true, call));
  }
}

// Near misses of the accepted forms: arguments or a value after `test`, a missing, extra or
// swapped path segment, another crate, or a name that differs by a letter or its case.
TEST(Driver, OtherAttributesAreNotTestAttributes) {
  for (const char* attribute :
       {"#[kalmo::test]", "#[test()]", "#[test(x)]", "#[test = \"x\"]",
        "#[::test]", "#[tests]", "#[Test]", "#[core::test]",
        "#[core::prelude::test]", "#[core::prelude::v1::test::x]",
        "#[alloc::prelude::v1::test]", "#[core::prelude::v1::tests]",
        "#[std::core::v1::test]", "#[prelude::core::v1::test]",
        "#[::core::prelude::v1::test(x)]", "#[unsafe(test)]"}) {
    SCOPED_TRACE(attribute);
    MacroCall call =
        lex_call(std::string("() ") + attribute + " async fn t() {}");
    TokenStream out = test(call.args, call.item, true);
    Output parts = split(out);
    EXPECT_TRUE(parts.errors.empty());
    // The attribute stays on the function, in front of the test header.
    EXPECT_TRUE(out[0].is_punct('#'));
    // The generated header also begins with `#`, so the span is what shows that this one came from
    // the call.
    EXPECT_EQ(out[0].span(), span_of(call.source, "#"));
  }
}

// `#[$m]` with `$m:meta` being `test`: still a test attribute.
TEST(Driver, SubstitutedMetaItemsAreTestAttributesToo) {
  const char* const kMessage =
      "second test attribute is supplied, consider removing or changing the "
      "order of your test attributes";
  // `$inner` as the value of `$m` puts one substituted fragment inside another, so the attribute
  // has to be recognized through two levels.
  const Fragments fragments = {{"inner", "test"}, {"other", "test(x)"}};
  struct Case {
    const char* m;
    bool is_test;
  };
  const Case cases[] = {
      {"test", true},    {"::core::prelude::v1::test", true},
      {"$inner", true},  {"test(x)", false},
      {"$other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m);
    // A fresh copy per case, so that `m` is never carried over from the case before.
    Fragments with_m = fragments;
    with_m["m"] = c.m;
    TokenStream item = substitute("#[inline] #[$m] async fn t() {}", with_m);
    Output parts = split(test(TokenStream(), item, true));
    ASSERT_TRUE(parts.well_formed);
    if (!c.is_test) {
      EXPECT_TRUE(parts.errors.empty());
      continue;
    }
    ASSERT_EQ(parts.errors.size(), 1u);
    EXPECT_EQ(parts.errors[0].literal, kMessage);
    // The item's trees are `#`, `[inline]`, `#`, `[$m]`, so 2 and 3 are the second attribute. The
    // range covers the written attribute, not the tokens inside the fragment.
    EXPECT_EQ(parts.errors[0].start, item[2].span());
    EXPECT_EQ(parts.errors[0].end, item[3].span());
  }
}

// Two combined messages give two separate errors, not one joined text. The stream is 2 + 8 + 8
// trees long: `a b`, then errors starting at index 2 and at index 10.
TEST(Driver, TokenStreamWithErrorAppendsEveryMessageInOrder) {
  TokenStream tokens = lex_ok("a b");
  MacroError error = MacroError::at(Span::from_id(5), "first");
  error.combine(MacroError::at(Span::from_id(6), "second"));
  Output parts = split(token_stream_with_error(tokens, std::move(error)));
  ASSERT_TRUE(parts.well_formed);
  EXPECT_TOKENS_EQ(parts.expansion, "a b");
  ASSERT_EQ(parts.errors.size(), 2u);
  EXPECT_EQ(parts.errors[0].literal, "first");
  EXPECT_EQ(parts.errors[1].literal, "second");
  EXPECT_EQ(parts.errors[1].start, Span::from_id(6));
}

// Serves group contents the way the compiler bridge does, on request, and
// records every request.
class RecordingSource : public LazyTreeSource {
 public:
  // Keyed by origin, the number that a lazy group hands back when its contents are needed.
  std::map<uint32_t, Vec<TokenTree>> children;
  // In order of request and with repeats, so a group read twice would appear twice.
  std::vector<uint32_t> loaded;

  Vec<TokenTree> load_children(uint32_t origin) override {
    // Recorded before the lookup, so a request for an origin without an entry is seen too; the
    // lookup itself then yields empty contents.
    loaded.push_back(origin);
    return children[origin];
  }
};

// Counts the trees with this origin in `out`, without looking inside any
// tree that came from the compiler.
size_t count_origin(const TokenStream& out, uint32_t origin) {
  size_t count = 0;
  // An explicit stack of streams still to visit; the order of visits does not matter for a count.
  std::vector<const TokenStream*> pending = {&out};
  while (!pending.empty()) {
    const TokenStream* stream = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *stream) {
      if (tree.origin() == origin) ++count;
      // Origin 0 marks a group without a compiler number. Opening a numbered one could trigger a
      // load, so it is counted but not entered.
      if (tree.is_group() && tree.origin() == 0)
        pending.push_back(&tree.stream());
    }
  }
  return count;
}

TEST(Driver, PassesTheBodyThroughWithoutReadingNestedGroups) {
  for (bool is_test : {false, true}) {
    SCOPED_TRACE(is_test ? "test" : "main");
    // Declared before the streams that point to it, so it is destroyed after them.
    RecordingSource compiler;
    // async fn f() { a; { deep; } }   where `{ deep; }` must stay unread.
    compiler.children[1] = {
        TokenTree::ident("a", Span::from_id(901)),
        TokenTree::punct(';', Spacing::Alone, Span::from_id(902)),
        TokenTree::group(Delimiter::Brace, TokenStream::lazy(&compiler, 2),
                         Span::from_id(903))
            .with_origin(2),
    };
    TokenStream head = lex_ok("async fn f()");
    Vec<TokenTree> trees(head.begin(), head.end());
    trees.push_back(TokenTree::group(Delimiter::Brace,
                                     TokenStream::lazy(&compiler, 1),
                                     Span::from_id(904))
                        .with_origin(1));
    TokenStream item(std::move(trees));
    TokenStream out = is_test ? test(TokenStream(), item, true)
                              : main(TokenStream(), item, true);
    // Exactly one load: the body is opened once to find its statements, and the nested block not
    // at all.
    EXPECT_EQ(compiler.loaded, std::vector<uint32_t>{1});
    // The body group itself goes back, as `async { a; { deep; } }`.
    EXPECT_EQ(count_origin(out, 1), 1u);
  }
}

}  // namespace
}  // namespace kalmo::entry
