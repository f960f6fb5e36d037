/*
 * Checks the four parsers that turn a literal from the macro arguments into a string, an integer,
 * a bool or a path. Each takes the classified literal, a span for errors and the option's name,
 * and returns either the value or one message that names the option. The helpers build literals in
 * two ways: by lexing real source, or from raw text that fits no literal kind. Failures all go
 * through expect_error(), which also pins the span.
 */
#include "entry/literal_values.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_test_helpers.h"
#include "syntax/lit.h"
#include "test_support.h"

namespace kalmo::entry {
namespace {

// The literal of `source` (one token), classified as the argument parser
// hands it over.
syntax::Lit literal(std::string_view source) {
  TokenStream tokens = lex_ok(source);
  // EXPECT and not ASSERT, because an ASSERT needs a function that returns void. The test
  // therefore runs on after a failure, and the check below keeps it from indexing an empty stream.
  EXPECT_EQ(tokens.size(), 1u) << source;
  if (tokens.empty())
    return syntax::classify_literal(TokenTree::literal("0", {}));
  return syntax::classify_literal(tokens[0]);
}

// A literal token whose text the lexer would not produce: what a macro can
// hand over, and what classifies as no kind at all.
syntax::Lit unclassified(std::string_view text) {
  return syntax::classify_literal(TokenTree::literal(text, Span::from_id(77)));
}

// Differs from the span 77 of unclassified literals, so an error found at this span must have
// taken it from the argument and not from the literal.
const Span kAt = Span::from_id(1234);

void expect_error(const MacroError& error, std::string_view text) {
  testing::expect_single_message(error, text, kAt, kAt);
}

TEST(ParseString, TakesStringValuesAndUnclassifiedText) {
  struct Case {
    syntax::Lit lit;
    const char* value;
  };
  const Case cases[] = {
      {literal(R"("current_thread")"), "current_thread"},
      {literal(R"(r#"multi"thread"#)"), "multi\"thread"},
      {literal(R"(r"a\n")"), "a\\n"},
      {literal(R"("a\tb\u{e9}")"), "a\tb\xc3\xa9"},
      {literal(R"("local"suffix)"), "local"},
      {unclassified("1e"), "1e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lit.token.text());
    Result<Str> value = parse_string(c.lit, kAt, "flavor");
    ASSERT_TRUE(value.ok()) << value.error().message();
    EXPECT_EQ(value.value(), c.value);
  }
}

// Byte strings, C strings and characters are refused too, even though their contents are text.
TEST(ParseString, RefusesEveryOtherKind) {
  for (const char* source :
       {"1", "1.5", "true", "b\"x\"", "c\"x\"", "b'x'", "'x'"}) {
    SCOPED_TRACE(source);
    Result<Str> value = parse_string(literal(source), kAt, "flavor");
    ASSERT_FALSE(value.ok());
    expect_error(value.error(), "Failed to parse value of `flavor` as string.");
  }
}

// The suffix sets no limit: `1_000u8` gives 1000, although a `u8` ends at 255. The radix prefix is
// honored, so `0o17` is 8 + 7 = 15. The last two cases are the largest value that fits.
TEST(ParseInt, ReadsAnyRadixAndIgnoresSuffixAndSeparators) {
  struct Case {
    const char* source;
    uint64_t value;
  };
  const Case cases[] = {
      {"4", 4},
      {"0x10", 16},
      {"0o17", 15},
      {"0b1010", 10},
      {"1_000u8", 1000},
      {"7usize", 7},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"0xffff_ffff_ffff_ffff", UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Result<uint64_t> value =
        parse_int(literal(c.source), kAt, "worker_threads");
    ASSERT_TRUE(value.ok()) << value.error().message();
    EXPECT_EQ(value.value(), c.value);
  }
}

// The first two are the same number, 2 to the power of 64, one more than the maximum. A `u128`
// suffix does not widen the range. The message gives a reason after the colon, unlike the one for
// a wrong kind.
TEST(ParseInt, ReportsValuesTooLargeForSixtyFourBits) {
  for (const char* source : {"18446744073709551616", "0x1_0000_0000_0000_0000",
                             "99999999999999999999999999999999999999u128"}) {
    SCOPED_TRACE(source);
    Result<uint64_t> value = parse_int(literal(source), kAt, "worker_threads");
    ASSERT_FALSE(value.ok());
    expect_error(value.error(),
                 "Failed to parse value of `worker_threads` as integer: "
                 "number too large to fit in target type");
  }
}

// `1e3` is a float literal and refused despite its whole value. Text of no known kind, which
// parse_string() accepts, is refused here.
TEST(ParseInt, RefusesEveryOtherKind) {
  for (syntax::Lit lit : {literal("4.0"), literal("\"4\""), literal("true"),
                          literal("'4'"), literal("1e3"), unclassified("0x")}) {
    SCOPED_TRACE(lit.token.text());
    Result<uint64_t> value = parse_int(lit, kAt, "worker_threads");
    ASSERT_FALSE(value.ok());
    expect_error(value.error(),
                 "Failed to parse value of `worker_threads` as integer.");
  }
}

// There is no conversion: neither a quoted `"true"` nor 1 or 0 passes for a bool.
TEST(ParseBool, TakesOnlyTheBooleanLiterals) {
  Result<bool> yes = parse_bool(literal("true"), kAt, "start_paused");
  Result<bool> no = parse_bool(literal("false"), kAt, "start_paused");
  ASSERT_TRUE(yes.ok() && no.ok());
  EXPECT_TRUE(yes.value());
  EXPECT_FALSE(no.value());
  for (const char* source : {"\"true\"", "\"false\"", "1", "0"}) {
    SCOPED_TRACE(source);
    Result<bool> value = parse_bool(literal(source), kAt, "start_paused");
    ASSERT_FALSE(value.ok());
    expect_error(value.error(),
                 "Failed to parse value of `start_paused` as bool.");
  }
}

// The path is lexed from the string's contents, so its tokens have no place of their own in the
// source. Giving them the literal's span makes a later error about the path point at the string.
// Spaces and comments inside the string vanish.
TEST(ParsePath, GivesEveryTokenOfThePathTheLiteralsSpan) {
  struct Case {
    const char* source;
    const char* path;
  };
  const Case cases[] = {
      {R"("my_rt")", "my_rt"},
      {R"("::some::path")", "::some::path"},
      {R"("crate::rt")", "crate::rt"},
      {R"(r"a :: b")", "a::b"},
      {R"("/* rt */ r#async::x // last")", "r#async::x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    syntax::Lit lit = literal(c.source);
    const Span literal_span = lit.span();
    Result<syntax::Path> path = parse_path(lit, kAt, "crate");
    ASSERT_TRUE(path.ok()) << path.error().message();
    TokenStream tokens = to_token_stream(path.value());
    EXPECT_TOKENS_EQ(tokens, c.path);
    for (const TokenTree& tree : tokens) {
      EXPECT_EQ(tree.span(), literal_span);
    }
  }
}

// The message quotes the decoded contents without escaping them again, so `"a \"b"` shows up as
// `"a "b"`, and a suffix on the literal is left out. An empty string, a trailing `::`, a leftover
// token and a bare keyword all fail in the same way.
TEST(ParsePath, ReportsTheContentsThatAreNotAPath) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {R"("not a path")",
       "Failed to parse value of `crate` as path: \"not a path\""},
      {R"("")", "Failed to parse value of `crate` as path: \"\""},
      {R"("a::")", "Failed to parse value of `crate` as path: \"a::\""},
      {R"("a,")", "Failed to parse value of `crate` as path: \"a,\""},
      {R"("1abc")", "Failed to parse value of `crate` as path: \"1abc\""},
      {R"("a \"b")", "Failed to parse value of `crate` as path: \"a \"b\""},
      {R"("kalmo"x)", "Failed to parse value of `crate` as path: \"kalmo\""},
      {R"("fn")", "Failed to parse value of `crate` as path: \"fn\""},
      // No path to the runtime's modules has generic arguments.
      {R"("a::b<T>")", "Failed to parse value of `crate` as path: \"a::b<T>\""},
      {R"("kalmo::<u8>")",
       "Failed to parse value of `crate` as path: \"kalmo::<u8>\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Result<syntax::Path> path = parse_path(literal(c.source), kAt, "crate");
    ASSERT_FALSE(path.ok());
    expect_error(path.error(), c.message);
  }
}

// With no string there are no contents to quote, so the message stops after `path`. Unclassified
// text is refused as well, unlike in parse_string().
TEST(ParsePath, RefusesEveryKindButAString) {
  for (syntax::Lit lit : {literal("5"), literal("true"), literal("b\"kalmo\""),
                          unclassified("1e")}) {
    SCOPED_TRACE(lit.token.text());
    Result<syntax::Path> path = parse_path(lit, kAt, "crate");
    ASSERT_FALSE(path.ok());
    expect_error(path.error(), "Failed to parse value of `crate` as path.");
  }
}

}  // namespace
}  // namespace kalmo::entry
