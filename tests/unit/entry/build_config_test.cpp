/*
 * Checks how the attribute arguments of the entry macros become a runtime configuration, and which
 * message and span each refusal carries. Cases are tables of call text: the text is lexed into an
 * argument stream and an item stream, `configure` parses both and runs `build_config`, and the
 * result is either flattened to one line by `describe` or matched against a `Refusal`. Expected
 * spans are looked up by token text in the same lexed call that was configured, so they need no
 * hand-counted columns. Later tests build the call through fragment substitution instead, to cover
 * literals and names wrapped in invisible groups.
 */
#include "entry/build_config.h"

#include <gtest/gtest.h>

#include <string>

#include "entry/configuration.h"
#include "entry_test_helpers.h"
#include "fragment_support.h"
#include "syntax/attr.h"
#include "test_support.h"

namespace kalmo::entry {
namespace {

using testing::lex_call;
using testing::MacroCall;
using testing::span_of;

// Two independent choices folded into one value: `configure` takes Main or Test as the kind of
// entry point, and the Rt forms as the same entry points with the multi-thread runtime
// unavailable.
enum class Macro { Main, MainRt, Test, TestRt };

// Runs the steps a macro call goes through up to its configuration. Errors from `build_config` are
// returned for the caller to judge, while arguments that do not even parse count as a mistake in
// the test case.
Result<FinalConfig> configure(Macro macro, const MacroCall& call) {
  Result<ArenaList<syntax::AttrArg>> args = syntax::parse_attr_args(call.args);
  // A syntax error marks the running test as failed even if the caller expects a refusal, so every
  // entry of the refusal tables has to be well-formed attribute syntax that `build_config` itself
  // turns down. ADD_FAILURE is used because the fatal assertions need a function returning void.
  if (!args.ok()) {
    ADD_FAILURE() << "arguments do not parse: " << args.error().message();
    return args.take_error();
  }
  ItemFn item = testing::parse_item_ok(call.item);
  const bool is_test = macro == Macro::Test || macro == Macro::TestRt;
  // True for the forms without the Rt suffix. This alone separates Main from MainRt: with empty
  // arguments the first yields `multi_thread`, the second is refused.
  const bool multi_thread_enabled =
      macro == Macro::Main || macro == Macro::Test;
  return build_config(item, args.take(), is_test, multi_thread_enabled);
}

// "flavor workers paused crate panic", `-` for an absent option.
std::string describe(const FinalConfig& config) {
  // Indexed directly by `config.flavor`, so the order must follow the values of that enum; a
  // flavor added without a name here would read past the array.
  static const char* const kFlavors[] = {"current_thread", "multi_thread",
                                         "local"};
  std::string out = kFlavors[config.flavor];
  out += ' ';
  out += config.worker_threads ? std::to_string(*config.worker_threads) : "-";
  out += ' ';
  // Two questions in one expression: whether the option was given, then its value. An explicit
  // `start_paused = false` thus prints `false` and stays distinct from the `-` of an absent
  // option.
  out += config.start_paused ? (*config.start_paused ? "true" : "false") : "-";
  out += ' ';
  if (config.crate_name) {
    // The path is joined from its tokens without spaces. Punctuation is one character per token,
    // so `::a::b` comes from four `:` tokens and two names, and reads as it was written.
    for (const TokenTree& tree : to_token_stream(*config.crate_name)) {
      out += tree.is_punct() ? std::string(1, tree.punct_char())
                             : std::string(tree.text());
    }
  } else {
    out += '-';
  }
  out += ' ';
  out += config.unhandled_panic
             ? (*config.unhandled_panic == UnhandledPanic::Ignore
                    ? "ignore"
                    : "shutdown_runtime")
             : "-";
  return out;
}

TEST(BuildConfig, ValidConfigurations) {
  struct Case {
    Macro macro;
    const char* call;
    const char* config;
  };
  // Beyond the defaults (`multi_thread` for Main, `current_thread` for both test forms), the table
  // pins down details of reading: a trailing comma is accepted, option names match in any case,
  // `0x10` counts as 16, and a raw string serves as well as a plain one.
  const Case cases[] = {
      {Macro::Main, "() async fn f() {}", "multi_thread - - - -"},
      {Macro::Test, "() async fn f() {}", "current_thread - - - -"},
      {Macro::TestRt, "() async fn f() {}", "current_thread - - - -"},
      {Macro::MainRt, "(flavor = \"current_thread\") async fn f() {}",
       "current_thread - - - -"},
      {Macro::Main, "(flavor = \"current_thread\",) async fn f() {}",
       "current_thread - - - -"},
      {Macro::Test,
       "(flavor = \"multi_thread\", worker_threads = 2) async fn "
       "f() {}",
       "multi_thread 2 - - -"},
      {Macro::Main, "(worker_threads = 0x10) async fn f() {}",
       "multi_thread 16 - - -"},
      {Macro::Main, "(Flavor = \"current_thread\") async fn f() {}",
       "current_thread - - - -"},
      {Macro::Main, "(WORKER_THREADS = 2) async fn f() {}",
       "multi_thread 2 - - -"},
      {Macro::Main,
       "(flavor = \"local\", start_paused = true, "
       "unhandled_panic = \"shutdown_runtime\") async fn f() {}",
       "local - true - shutdown_runtime"},
      {Macro::TestRt,
       "(unhandled_panic = \"ignore\", start_paused = false) "
       "async fn f() {}",
       "current_thread - false - ignore"},
      {Macro::Main, "(crate = \"kalmo\") async fn f() {}",
       "multi_thread - - kalmo -"},
      {Macro::Test,
       "(crate = \"::a::b\", flavor = r\"current_thread\") async "
       "fn f() {}",
       "current_thread - - ::a::b -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Result<FinalConfig> config = configure(c.macro, lex_call(c.call));
    // Leaves the test at the first refused case, since `value()` below needs a configuration. The
    // streamed message is evaluated only on failure, so `error()` is asked for only when there is
    // one.
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(describe(config.value()), c.config);
  }
}

// Every refusal of the arguments: the message, and the tokens of the call
// where its span starts and ends, each given by its text and occurrence
// (an empty text is call_site).
struct Refusal {
  // Cases that name no macro run as Main, which also decides whether the expected advice says
  // `kalmo::main` or `kalmo::test`.
  Macro macro = Macro::Main;
  // Between the attribute's parentheses.
  const char* args;
  const char* message;
  const char* at;
  // Counted from zero over the whole call, including the parentheses around the arguments. For
  // `(worker_threads = (4))` the outer `(` is occurrence 0, so the value's own is 1.
  size_t at_nth = 0;
  // The span's last token; the one at `at` when null.
  const char* to = nullptr;
  // Read only when `to` is set, and it does not inherit `at_nth`. A span over `2 + 2` has both
  // ends spelled `2`, so it needs `at_nth` 0 and `to_nth` 1.
  size_t to_nth = 0;
  const char* item = "async fn f() {}";
};

// Runs one refusal case: rebuilds the call text, configures it, and requires exactly one message
// with the given start and end spans.
void expect_refusal(const Refusal& r) {
  const std::string source = std::string("(") + r.args + ") " + r.item;
  SCOPED_TRACE(source);
  MacroCall call = lex_call(source);
  Result<FinalConfig> config = configure(r.macro, call);
  // A fatal assertion returns only from this helper, so the remaining cases of the caller's table
  // still run. When a call is accepted unexpectedly, the configuration it produced is printed.
  ASSERT_FALSE(config.ok()) << describe(config.value());
  const char* to = r.to != nullptr ? r.to : r.at;
  // Text and occurrence fall back together. Without `to`, a case such as `(` with `at_nth` 1 must
  // end at that same second parenthesis, not at the first.
  const size_t to_nth = r.to != nullptr ? r.to_nth : r.at_nth;
  testing::expect_single_message(config.error(), r.message,
                                 span_of(call.source, r.at, r.at_nth),
                                 span_of(call.source, to, to_nth));
}

TEST(BuildConfig, RefusesOptionsThatDoNotFitTheFlavor) {
  // A missing feature is reported at the call site, even if a flavor was written out, whereas an
  // option that does not suit the flavor is reported at its value. When both `start_paused` and
  // `unhandled_panic` are unsuitable, `start_paused` is the one named.
  const Refusal cases[] = {
      {.macro = Macro::MainRt,
       .args = "",
       .message = "The default runtime flavor is `multi_thread`, but the "
                  "`rt-multi-thread` feature is disabled.",
       .at = ""},
      {.macro = Macro::MainRt,
       .args = "worker_threads = 2",
       .message = "The default runtime flavor is `multi_thread`, but the "
                  "`rt-multi-thread` feature is disabled.",
       .at = ""},
      {.macro = Macro::MainRt,
       .args = "flavor = \"multi_thread\"",
       .message = "The runtime flavor `multi_thread` requires the "
                  "`rt-multi-thread` feature.",
       .at = ""},
      {.macro = Macro::TestRt,
       .args = "flavor = \"multi_thread\", worker_threads = 2",
       .message = "The runtime flavor `multi_thread` requires the "
                  "`rt-multi-thread` feature.",
       .at = ""},
      {.macro = Macro::Test,
       .args = "worker_threads = 2",
       .message =
           "The `worker_threads` option requires the `multi_thread` runtime "
           "flavor. Use `#[kalmo::test(flavor = \"multi_thread\")]`",
       .at = "2"},
      {.args = "flavor = \"local\", worker_threads = 3",
       .message =
           "The `worker_threads` option requires the `multi_thread` runtime "
           "flavor. Use `#[kalmo::main(flavor = \"multi_thread\")]`",
       .at = "3"},
      {.args = "start_paused = true, unhandled_panic = \"ignore\"",
       .message =
           "The `start_paused` option requires the `current_thread` runtime "
           "flavor. Use `#[kalmo::main(flavor = \"current_thread\")]`",
       .at = "true"},
      {.macro = Macro::Test,
       .args = "flavor = \"multi_thread\", unhandled_panic = \"ignore\"",
       .message =
           "The `unhandled_panic` option requires the `current_thread` runtime "
           "flavor. Use `#[kalmo::test(flavor = \"current_thread\")]`",
       .at = "\"ignore\""},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

TEST(BuildConfig, RefusesBadOptionValues) {
  // Each span is the value, not the option name. The wrong kind of literal and an unusable value
  // of the right kind get different messages: `"4"` is no integer at all, while
  // 18446744073709551616 is one more than 64 bits can hold. Flavor values, unlike option names,
  // are case-sensitive, so `Current_Thread` is refused.
  const Refusal cases[] = {
      {.args = "worker_threads = 0",
       .message = "`worker_threads` may not be 0.",
       .at = "0"},
      {.args = "worker_threads = 18446744073709551616",
       .message = "Failed to parse value of `worker_threads` as integer: "
                  "number too large to fit in target type",
       .at = "18446744073709551616"},
      {.args = "worker_threads = \"4\"",
       .message = "Failed to parse value of `worker_threads` as integer.",
       .at = "\"4\""},
      {.args = "flavor = 1",
       .message = "Failed to parse value of `flavor` as string.",
       .at = "1"},
      {.args = "flavor = \"Current_Thread\"",
       .message = "No such runtime flavor `Current_Thread`. The runtime "
                  "flavors are `current_thread`, `local`, and `multi_thread`.",
       .at = "\"Current_Thread\""},
      {.args = "flavor = \"single_thread\"",
       .message =
           "The single threaded runtime flavor is called `current_thread`.",
       .at = "\"single_thread\""},
      {.args = "flavor = \"basic_scheduler\"",
       .message = "The `basic_scheduler` runtime flavor has been renamed to "
                  "`current_thread`.",
       .at = "\"basic_scheduler\""},
      {.args = "flavor = \"threaded_scheduler\"",
       .message = "The `threaded_scheduler` runtime flavor has been renamed to "
                  "`multi_thread`.",
       .at = "\"threaded_scheduler\""},
      {.macro = Macro::Test,
       .args = "unhandled_panic = \"abort\"",
       .message = "No such unhandled panic behavior `abort`. The unhandled "
                  "panic behaviors are `ignore` and `shutdown_runtime`.",
       .at = "\"abort\""},
      {.macro = Macro::Test,
       .args = "start_paused = \"true\"",
       .message = "Failed to parse value of `start_paused` as bool.",
       .at = "\"true\""},
      {.args = "crate = 5",
       .message = "Failed to parse value of `crate` as path.",
       .at = "5"},
      {.args = "crate = \"not a path\"",
       .message = "Failed to parse value of `crate` as path: \"not a path\"",
       .at = "\"not a path\""},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

TEST(BuildConfig, RefusesAnOptionGivenTwiceBeforeLookingAtItsValue) {
  // After the first case, every second value would be refused on its own too, so getting the
  // duplicate message proves the repetition is checked first. The last case shows that names are
  // compared in lower case: `Unhandled_Panic` repeats `unhandled_panic`.
  const Refusal cases[] = {
      {.args = "flavor = \"current_thread\", flavor = \"multi_thread\"",
       .message = "`flavor` set multiple times.",
       .at = "\"multi_thread\""},
      {.args = "flavor = \"current_thread\", flavor = 3",
       .message = "`flavor` set multiple times.",
       .at = "3"},
      {.args = "worker_threads = 2, worker_threads = 0",
       .message = "`worker_threads` set multiple times.",
       .at = "0"},
      {.macro = Macro::Test,
       .args = "start_paused = true, start_paused = 1",
       .message = "`start_paused` set multiple times.",
       .at = "1"},
      {.args = "crate = \"a\", crate = \"b c\"",
       .message = "`crate` set multiple times.",
       .at = "\"b c\""},
      {.macro = Macro::Test,
       .args = "unhandled_panic = \"ignore\", Unhandled_Panic = 7",
       .message = "`unhandled_panic` set multiple times.",
       .at = "7"},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

TEST(BuildConfig, RefusesArgumentsThatAreNotOptions) {
  const char* const kUnknown =
      " is specified; expected one of: `flavor`, `worker_threads`, "
      "`start_paused`, `crate`, `unhandled_panic`";
  // A bare name gets this text with a final period, a `name = value` pair gets it without, hence
  // two strings for `foo`. They are named variables because `Refusal` keeps only the `c_str()`
  // pointer, which must stay valid until the loop below has run.
  const std::string foo_path =
      std::string("Unknown attribute foo") + kUnknown + ".";
  const std::string foo_value = std::string("Unknown attribute foo") + kUnknown;
  const std::string bogus = std::string("Unknown attribute bogus") + kUnknown;
  const std::string core =
      std::string("Unknown attribute core_threads") + kUnknown + ".";
  const std::string local =
      std::string("Unknown attribute local") + kUnknown + ".";
  const std::string uber =
      std::string("Unknown attribute \u00FCber") + kUnknown + ".";
  // The missing `async` wins over a bad argument, and among several bad arguments the first is
  // reported: `bogus = 1` hides the faulty `flavor = 3` after it. Messages show names in lower
  // case, but `at` must use the spelling in the source. `core_threads` gets the renaming hint only
  // with a value; bare, it is just unknown.
  const Refusal cases[] = {
      {.args = "bogus",
       .message =
           "the `async` keyword is missing from the function declaration",
       .at = "fn",
       .item = "fn f() {}"},
      {.args = "multi_thread",
       .message = "Set the runtime flavor with #[kalmo::main(flavor = "
                  "\"multi_thread\")].",
       .at = "multi_thread"},
      {.macro = Macro::Test,
       .args = "Threaded_Scheduler",
       .message = "Set the runtime flavor with #[kalmo::test(flavor = "
                  "\"multi_thread\")].",
       .at = "Threaded_Scheduler"},
      {.macro = Macro::Test,
       .args = "basic_scheduler",
       .message = "Set the runtime flavor with #[kalmo::test(flavor = "
                  "\"current_thread\")].",
       .at = "basic_scheduler"},
      {.macro = Macro::MainRt,
       .args = "current_thread",
       .message = "Set the runtime flavor with #[kalmo::main(flavor = "
                  "\"current_thread\")].",
       .at = "current_thread"},
      {.args = "single_threaded",
       .message = "Set the runtime flavor with #[kalmo::main(flavor = "
                  "\"current_thread\")].",
       .at = "single_threaded"},
      {.args = "FLAVOR",
       .message = "The `flavor` attribute requires an argument.",
       .at = "FLAVOR"},
      {.args = "crate",
       .message = "The `crate` attribute requires an argument.",
       .at = "crate"},
      {.args = "unhandled_panic, flavor",
       .message = "The `unhandled_panic` attribute requires an argument.",
       .at = "unhandled_panic"},
      {.args = "Foo", .message = foo_path.c_str(), .at = "Foo"},
      {.args = "core_threads", .message = core.c_str(), .at = "core_threads"},
      {.args = "local", .message = local.c_str(), .at = "local"},
      {.args = "\u00DCBER", .message = uber.c_str(), .at = "\u00DCBER"},
      {.args = "foo = 1", .message = foo_value.c_str(), .at = "foo", .to = "1"},
      {.args = "worker_threads = 2, bogus = 1, flavor = 3",
       .message = bogus.c_str(),
       .at = "bogus",
       .to = "1"},
      {.args = "core_threads = 4",
       .message = "Attribute `core_threads` is renamed to `worker_threads`",
       .at = "core_threads",
       .to = "4"},
      {.args = "worker_threads = (4)",
       .message = "Must be a literal",
       .at = "(",
       .at_nth = 1},
      {.args = "worker_threads = 2 + 2",
       .message = "Must be a literal",
       .at = "2",
       .to = "2",
       .to_nth = 1},
      {.args = "worker_threads = -1",
       .message = "Must be a literal",
       .at = "-",
       .to = "1"},
      {.args = "flavor = current_thread",
       .message = "Must be a literal",
       .at = "current_thread"},
      {.args = "flavor(\"multi_thread\")",
       .message = "Unknown attribute inside the macro",
       .at = "flavor",
       .to = "(",
       .to_nth = 1},
      {.args = "a::flavor = \"multi_thread\"",
       .message = "Must have specified ident",
       .at = "a",
       .to = "\"multi_thread\""},
      {.args = "a::flavor",
       .message = "Must have specified ident",
       .at = "a",
       .to = "flavor"},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

// A call that a `macro_rules!` expansion wrote, "(args) item" with
// `$name`s substituted.
MacroCall substituted_call(std::string_view call, const Fragments& fragments) {
  MacroCall result;
  result.source = substitute(call, fragments);
  // The call text must begin with the parenthesised arguments: token 0 is taken as that group and
  // everything after it as the item.
  result.args = result.source[0].stream();
  result.item = TokenStream(
      Vec<TokenTree>(result.source.begin() + 1, result.source.end()));
  return result;
}

// `$l:literal` and `$e:expr` both hand a literal over in an invisible
// group, and nothing tells them apart: either is the literal it holds,
// also when a second macro handed it on. Whole options may come as
// `$m:meta` fragments.
TEST(BuildConfig, OptionsFromSubstitutedFragments) {
  // Values may refer to other entries, which gives nested groups: `$meta` leads to `$workers`,
  // then to `worker_threads = $n`, and finally to 4. The `flavor` entry holds the option's name,
  // not a value.
  const Fragments fragments = {
      {"mt", "\"multi_thread\""},
      {"ct", "\"current_thread\""},
      {"n", "4"},
      {"krate", "\"::k\""},
      {"paused", "true"},
      {"panic", "\"ignore\""},
      {"forwarded", "$mt"},
      {"workers", "worker_threads = $n"},
      {"meta", "$workers"},
      {"flavor", "flavor"},
      {"workers_name", "$inner_name"},
      {"inner_name", "worker_threads"},
  };
  struct Case {
    Macro macro;
    const char* call;
    const char* config;
  };
  const Case cases[] = {
      {Macro::Main,
       "(flavor = $mt, worker_threads = $n, crate = $krate) async fn f() {}",
       "multi_thread 4 - ::k -"},
      {Macro::Test,
       "(flavor = $ct, start_paused = $paused, unhandled_panic = $panic) "
       "async fn f() {}",
       "current_thread - true - ignore"},
      {Macro::Main, "(flavor = $forwarded, $workers) async fn f() {}",
       "multi_thread 4 - - -"},
      {Macro::Test, "($meta, flavor = $mt) async fn f() {}",
       "multi_thread 4 - - -"},
      // A `$name:path` as the option's name.
      {Macro::Main, "($flavor = $mt, $workers_name = 2) async fn f() {}",
       "multi_thread 2 - - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Result<FinalConfig> config =
        configure(c.macro, substituted_call(c.call, fragments));
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(describe(config.value()), c.config);
  }
}

TEST(BuildConfig, RefusesSubstitutedValuesWhereTheyStand) {
  // An expression that is no literal: spanned as written, inside its
  // group(s); an unreadable group as a whole.
  struct Case {
    const char* value;
    const char* start;  // "" for the group itself
    const char* end;
    size_t end_nth;
  };
  // `2 + 2` runs from its first `2` to its second, and `$inner` is located at the `N` one group
  // further in. `1 +` is no complete expression, so the whole group is blamed, written here as
  // empty texts.
  const Case cases[] = {
      {"2 + 2", "2", "2", 1},  {"-1", "-", "1", 0}, {"(4)", "(", "(", 0},
      {"$inner", "N", "N", 0}, {"1 +", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MacroCall call = substituted_call("(worker_threads = $e) async fn f() {}",
                                      {{"e", c.value}, {"inner", "N"}});
    Result<FinalConfig> config = configure(Macro::Main, call);
    ASSERT_FALSE(config.ok());
    // The arguments are three trees, the name, the `=` and the substituted group, so index 2 is
    // the group. Searching in it alone keeps occurrence counts relative to the value.
    const TokenStream& group = call.args[2].stream();
    auto span_in_group = [&](const char* text, size_t nth) {
      return *text ? span_of(group, text, nth) : call.args[2].span();
    };
    testing::expect_single_message(config.error(), "Must be a literal",
                                   span_in_group(c.start, 0),
                                   span_in_group(c.end, c.end_nth));
  }
  // A literal of the wrong kind: its own span, inside the group.
  MacroCall call = substituted_call("(worker_threads = $l) async fn f() {}",
                                    {{"l", "\"4\""}});
  Result<FinalConfig> config = configure(Macro::Main, call);
  ASSERT_FALSE(config.ok());
  // The group holds a single token, so the same span is expected as start and end.
  const Span literal = call.args[2].stream()[0].span();
  testing::expect_single_message(
      config.error(), "Failed to parse value of `worker_threads` as integer.",
      literal, literal);
}

TEST(BuildConfig, LowerCasesNamesBeyondAscii) {
  // A Greek capital sigma that ends the name takes its final form.
  MacroCall call = lex_call("(\xce\x9f\xce\xa3 = 1) async fn f() {}");
  Result<FinalConfig> config = configure(Macro::Main, call);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().message(),
            "Unknown attribute \xce\xbf\xcf\x82 is specified; expected one of: "
            "`flavor`, `worker_threads`, `start_paused`, `crate`, "
            "`unhandled_panic`");
}

}  // namespace
}  // namespace kalmo::entry
