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

enum class Macro { Main, MainRt, Test, TestRt };

Result<FinalConfig> configure(Macro macro, const MacroCall& call) {
  Result<ArenaList<syntax::AttrArg>> args = syntax::parse_attr_args(call.args);
  if (!args.ok()) {
    ADD_FAILURE() << "arguments do not parse: " << args.error().message();
    return args.take_error();
  }
  ItemFn item = testing::parse_item_ok(call.item);
  const bool is_test = macro == Macro::Test || macro == Macro::TestRt;
  const bool multi_thread_enabled =
      macro == Macro::Main || macro == Macro::Test;
  return build_config(item, args.take(), is_test, multi_thread_enabled);
}

// "flavor workers paused crate panic", `-` for an absent option.
std::string describe(const FinalConfig& config) {
  static const char* const kFlavors[] = {"current_thread", "multi_thread",
                                         "local"};
  std::string out = kFlavors[config.flavor];
  out += ' ';
  out += config.worker_threads ? std::to_string(*config.worker_threads) : "-";
  out += ' ';
  out += config.start_paused ? (*config.start_paused ? "true" : "false") : "-";
  out += ' ';
  if (config.crate_name) {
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
    ASSERT_TRUE(config.ok()) << config.error().message();
    EXPECT_EQ(describe(config.value()), c.config);
  }
}

// Every refusal of the arguments: the message and where it starts and
// ends, given as the text of a token of the call and its occurrence (an
// empty text is call_site).
struct Refusal {
  Macro macro;
  const char* call;
  const char* message;
  const char* start;
  size_t start_nth;
  const char* end;
  size_t end_nth;
};

void expect_refusal(const Refusal& r) {
  SCOPED_TRACE(r.call);
  MacroCall call = lex_call(r.call);
  Result<FinalConfig> config = configure(r.macro, call);
  ASSERT_FALSE(config.ok()) << describe(config.value());
  testing::expect_single_message(config.error(), r.message,
                                 span_of(call.source, r.start, r.start_nth),
                                 span_of(call.source, r.end, r.end_nth));
}

TEST(BuildConfig, RefusesOptionsThatDoNotFitTheFlavor) {
  const Refusal cases[] = {
      {Macro::MainRt, "() async fn f() {}",
       "The default runtime flavor is `multi_thread`, but the "
       "`rt-multi-thread` feature is disabled.",
       "", 0, "", 0},
      {Macro::MainRt, "(worker_threads = 2) async fn f() {}",
       "The default runtime flavor is `multi_thread`, but the "
       "`rt-multi-thread` feature is disabled.",
       "", 0, "", 0},
      {Macro::MainRt, "(flavor = \"multi_thread\") async fn f() {}",
       "The runtime flavor `multi_thread` requires the `rt-multi-thread` "
       "feature.",
       "", 0, "", 0},
      {Macro::TestRt,
       "(flavor = \"multi_thread\", worker_threads = 2) async fn f() {}",
       "The runtime flavor `multi_thread` requires the `rt-multi-thread` "
       "feature.",
       "", 0, "", 0},
      {Macro::Test, "(worker_threads = 2) async fn f() {}",
       "The `worker_threads` option requires the `multi_thread` runtime "
       "flavor. Use `#[kalmo::test(flavor = \"multi_thread\")]`",
       "2", 0, "2", 0},
      {Macro::Main, "(flavor = \"local\", worker_threads = 3) async fn f() {}",
       "The `worker_threads` option requires the `multi_thread` runtime "
       "flavor. Use `#[kalmo::main(flavor = \"multi_thread\")]`",
       "3", 0, "3", 0},
      {Macro::Main,
       "(start_paused = true, unhandled_panic = \"ignore\") async fn f() {}",
       "The `start_paused` option requires the `current_thread` runtime "
       "flavor. Use `#[kalmo::main(flavor = \"current_thread\")]`",
       "true", 0, "true", 0},
      {Macro::Test,
       "(flavor = \"multi_thread\", unhandled_panic = \"ignore\") async fn "
       "f() {}",
       "The `unhandled_panic` option requires the `current_thread` runtime "
       "flavor. Use `#[kalmo::test(flavor = \"current_thread\")]`",
       "\"ignore\"", 0, "\"ignore\"", 0},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

TEST(BuildConfig, RefusesBadOptionValues) {
  const Refusal cases[] = {
      {Macro::Main, "(worker_threads = 0) async fn f() {}",
       "`worker_threads` may not be 0.", "0", 0, "0", 0},
      {Macro::Main, "(worker_threads = 18446744073709551616) async fn f() {}",
       "Failed to parse value of `worker_threads` as integer: number too "
       "large to fit in target type",
       "18446744073709551616", 0, "18446744073709551616", 0},
      {Macro::Main, "(worker_threads = \"4\") async fn f() {}",
       "Failed to parse value of `worker_threads` as integer.", "\"4\"", 0,
       "\"4\"", 0},
      {Macro::Main, "(flavor = 1) async fn f() {}",
       "Failed to parse value of `flavor` as string.", "1", 0, "1", 0},
      {Macro::Main, "(flavor = \"Current_Thread\") async fn f() {}",
       "No such runtime flavor `Current_Thread`. The runtime flavors are "
       "`current_thread`, `local`, and `multi_thread`.",
       "\"Current_Thread\"", 0, "\"Current_Thread\"", 0},
      {Macro::Main, "(flavor = \"single_thread\") async fn f() {}",
       "The single threaded runtime flavor is called `current_thread`.",
       "\"single_thread\"", 0, "\"single_thread\"", 0},
      {Macro::Main, "(flavor = \"basic_scheduler\") async fn f() {}",
       "The `basic_scheduler` runtime flavor has been renamed to "
       "`current_thread`.",
       "\"basic_scheduler\"", 0, "\"basic_scheduler\"", 0},
      {Macro::Main, "(flavor = \"threaded_scheduler\") async fn f() {}",
       "The `threaded_scheduler` runtime flavor has been renamed to "
       "`multi_thread`.",
       "\"threaded_scheduler\"", 0, "\"threaded_scheduler\"", 0},
      {Macro::Test, "(unhandled_panic = \"abort\") async fn f() {}",
       "No such unhandled panic behavior `abort`. The unhandled panic "
       "behaviors are `ignore` and `shutdown_runtime`.",
       "\"abort\"", 0, "\"abort\"", 0},
      {Macro::Test, "(start_paused = \"true\") async fn f() {}",
       "Failed to parse value of `start_paused` as bool.", "\"true\"", 0,
       "\"true\"", 0},
      {Macro::Main, "(crate = 5) async fn f() {}",
       "Failed to parse value of `crate` as path.", "5", 0, "5", 0},
      {Macro::Main, "(crate = \"not a path\") async fn f() {}",
       "Failed to parse value of `crate` as path: \"not a path\"",
       "\"not a path\"", 0, "\"not a path\"", 0},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

TEST(BuildConfig, RefusesAnOptionGivenTwiceBeforeLookingAtItsValue) {
  const Refusal cases[] = {
      {Macro::Main,
       "(flavor = \"current_thread\", flavor = \"multi_thread\") async fn f() "
       "{}",
       "`flavor` set multiple times.", "\"multi_thread\"", 0,
       "\"multi_thread\"", 0},
      {Macro::Main, "(flavor = \"current_thread\", flavor = 3) async fn f() {}",
       "`flavor` set multiple times.", "3", 0, "3", 0},
      {Macro::Main, "(worker_threads = 2, worker_threads = 0) async fn f() {}",
       "`worker_threads` set multiple times.", "0", 0, "0", 0},
      {Macro::Test, "(start_paused = true, start_paused = 1) async fn f() {}",
       "`start_paused` set multiple times.", "1", 0, "1", 0},
      {Macro::Main, "(crate = \"a\", crate = \"b c\") async fn f() {}",
       "`crate` set multiple times.", "\"b c\"", 0, "\"b c\"", 0},
      {Macro::Test,
       "(unhandled_panic = \"ignore\", Unhandled_Panic = 7) async fn f() {}",
       "`unhandled_panic` set multiple times.", "7", 0, "7", 0},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

TEST(BuildConfig, RefusesArgumentsThatAreNotOptions) {
  const char* const kUnknown =
      " is specified; expected one of: `flavor`, `worker_threads`, "
      "`start_paused`, `crate`, `unhandled_panic`";
  const std::string foo_path =
      std::string("Unknown attribute foo") + kUnknown + ".";
  const std::string foo_value = std::string("Unknown attribute foo") + kUnknown;
  const std::string bogus = std::string("Unknown attribute bogus") + kUnknown;
  const std::string core =
      std::string("Unknown attribute core_threads") + kUnknown + ".";
  const std::string local =
      std::string("Unknown attribute local") + kUnknown + ".";
  const std::string uber = std::string(
                               "Unknown attribute \xc3\xbc"
                               "ber") +
                           kUnknown + ".";
  const Refusal cases[] = {
      {Macro::Main, "(bogus) fn f() {}",
       "the `async` keyword is missing from the function declaration", "fn", 0,
       "fn", 0},
      {Macro::Main, "(multi_thread) async fn f() {}",
       "Set the runtime flavor with #[kalmo::main(flavor = \"multi_thread\")].",
       "multi_thread", 0, "multi_thread", 0},
      {Macro::Test, "(Threaded_Scheduler) async fn f() {}",
       "Set the runtime flavor with #[kalmo::test(flavor = \"multi_thread\")].",
       "Threaded_Scheduler", 0, "Threaded_Scheduler", 0},
      {Macro::Test, "(basic_scheduler) async fn f() {}",
       "Set the runtime flavor with #[kalmo::test(flavor = "
       "\"current_thread\")].",
       "basic_scheduler", 0, "basic_scheduler", 0},
      {Macro::MainRt, "(current_thread) async fn f() {}",
       "Set the runtime flavor with #[kalmo::main(flavor = "
       "\"current_thread\")].",
       "current_thread", 0, "current_thread", 0},
      {Macro::Main, "(single_threaded) async fn f() {}",
       "Set the runtime flavor with #[kalmo::main(flavor = "
       "\"current_thread\")].",
       "single_threaded", 0, "single_threaded", 0},
      {Macro::Main, "(FLAVOR) async fn f() {}",
       "The `flavor` attribute requires an argument.", "FLAVOR", 0, "FLAVOR",
       0},
      {Macro::Main, "(crate) async fn f() {}",
       "The `crate` attribute requires an argument.", "crate", 0, "crate", 0},
      {Macro::Main, "(unhandled_panic, flavor) async fn f() {}",
       "The `unhandled_panic` attribute requires an argument.",
       "unhandled_panic", 0, "unhandled_panic", 0},
      {Macro::Main, "(Foo) async fn f() {}", foo_path.c_str(), "Foo", 0, "Foo",
       0},
      {Macro::Main, "(core_threads) async fn f() {}", core.c_str(),
       "core_threads", 0, "core_threads", 0},
      {Macro::Main, "(local) async fn f() {}", local.c_str(), "local", 0,
       "local", 0},
      {Macro::Main,
       "(\xc3\x9c"
       "BER) async fn f() {}",
       uber.c_str(),
       "\xc3\x9c"
       "BER",
       0,
       "\xc3\x9c"
       "BER",
       0},
      {Macro::Main, "(foo = 1) async fn f() {}", foo_value.c_str(), "foo", 0,
       "1", 0},
      {Macro::Main,
       "(worker_threads = 2, bogus = 1, flavor = 3) async fn f() "
       "{}",
       bogus.c_str(), "bogus", 0, "1", 0},
      {Macro::Main, "(core_threads = 4) async fn f() {}",
       "Attribute `core_threads` is renamed to `worker_threads`",
       "core_threads", 0, "4", 0},
      {Macro::Main, "(worker_threads = (4)) async fn f() {}",
       "Must be a literal", "(", 1, "(", 1},
      {Macro::Main, "(worker_threads = 2 + 2) async fn f() {}",
       "Must be a literal", "2", 0, "2", 1},
      {Macro::Main, "(worker_threads = -1) async fn f() {}",
       "Must be a literal", "-", 0, "1", 0},
      {Macro::Main, "(flavor = current_thread) async fn f() {}",
       "Must be a literal", "current_thread", 0, "current_thread", 0},
      {Macro::Main, "(flavor(\"multi_thread\")) async fn f() {}",
       "Unknown attribute inside the macro", "flavor", 0, "(", 1},
      {Macro::Main, "(a::flavor = \"multi_thread\") async fn f() {}",
       "Must have specified ident", "a", 0, "\"multi_thread\"", 0},
      {Macro::Main, "(a::flavor) async fn f() {}", "Must have specified ident",
       "a", 0, "flavor", 0},
  };
  for (const Refusal& r : cases) expect_refusal(r);
}

// A call that a `macro_rules!` expansion wrote, "(args) item" with
// `$name`s substituted.
MacroCall substituted_call(std::string_view call, const Fragments& fragments) {
  MacroCall result;
  result.source = substitute(call, fragments);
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
