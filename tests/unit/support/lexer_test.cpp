/*
 * Compares what the lexer produces, written as text by `exact_tokens`, with expected strings.
 * Tables of sources run through `LexesTo` when the text must lex, and through `LexFails` when it
 * must be refused with a given message and position. The single tests after them check what such
 * strings can't show: spans and their places in a `SourceMap`, lexing with one span for
 * everything, and input nested or repeated so deeply that recursion could exhaust the stack. In
 * the expected strings a `~` attached to a punctuation character marks it as joint with what
 * follows; a `~` on its own is the token itself.
 */
#include "support/tokens/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace kalmo {
namespace {

// Trees are separated by one space. `a::b` is therefore expected as `a :~ : b`: the first colon is
// joint with the second, while the second is followed by a name and stands alone.
struct LexCase {
  const char* source;
  const char* tokens;  // as `exact_tokens` writes them
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `LexCase`. Without it a failing case would be listed as the raw bytes of the struct.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.source; }

// Carries no state; it ties the tables below to one test body. Another table needs only an
// instantiation with a prefix that no other one for this fixture uses.
class LexesTo : public ::testing::TestWithParam<LexCase> {};

// Both sides are whole strings, so an extra, missing or differently joined token fails the case,
// not only a wrong text.
TEST_P(LexesTo, ExactTrees) {
  EXPECT_EQ(exact_tokens(lex_ok(GetParam().source)), GetParam().tokens)
      << "source: " << GetParam().source;
}

// Raw identifiers keep their `r#` in the token text, which is what tells `r#type` from the keyword
// `type`. The last case must stay one identifier, not split at the middle dot.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, LexesTo,
    ::testing::Values(LexCase{"foo _ _x x1 Self self", "foo _ _x x1 Self self"},
                      LexCase{"r#type r#fn r#foo", "r#type r#fn r#foo"},
                      LexCase{"ünïcödé 日本語 _ß", "ünïcödé 日本語 _ß"},
                      LexCase{"a\u00B7b",
                              "a\u00B7b"}));  // U+00B7 continues identifiers

// A lifetime is two trees, a joint `'` and a name, while a character literal is one. The closing
// quote decides: in `f('a', 'b)` the first quote has a partner after one character and gives
// `'a'`, the second has none and gives `'~ b`. A suffix written directly after the closing quote
// belongs to the literal.
INSTANTIATE_TEST_SUITE_P(
    LifetimesAndChars, LexesTo,
    ::testing::Values(LexCase{"'a 'static '_", "'~ a '~ static '~ _"},
                      LexCase{"'outer: loop { break 'outer; }",
                              "'~ outer : loop { break '~ outer ; }"},
                      LexCase{"&'a T",
                              "& '~ a T"},  // `&` is not joint with a lifetime
                      LexCase{"'r#fn", "'~ r#fn"},
                      LexCase{"f('a', 'b)", "f ( 'a' , '~ b )"},
                      LexCase{"'\\'' '\\\\' '\\n' '\\u{1F600}' 'é' '\"'",
                              "'\\'' '\\\\' '\\n' '\\u{1F600}' 'é' '\"'"},
                      LexCase{"b'x' b'\\'' b'\\x7f'", "b'x' b'\\'' b'\\x7f'"},
                      LexCase{"'a'suffix", "'a'suffix"}));

// A dot joins a number only if what follows allows it. `1. ;` keeps the dot in the literal, but
// before a name (`1.foo()`, `1.e3`) or a second dot (`1..2`) the number ends at `1`. After a field
// dot `0.1` is still read as one literal, so `x.0.1` gives three trees, not five. A minus sign is
// a token of its own.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LexesTo,
    ::testing::Values(
        LexCase{"0 123 1_000 0x1F 0o17 0b1010_1010",
                "0 123 1_000 0x1F 0o17 0b1010_1010"},
        LexCase{"1u8 0xffu32 1i128 0usize 1_u64",
                "1u8 0xffu32 1i128 0usize 1_u64"},
        LexCase{"0x1f32 0x1e3", "0x1f32 0x1e3"},  // hex digits, not a suffix
        LexCase{"1.0 1e10 1E-5 1.5e+3 1.0f32 2f64 1_0.0_1",
                "1.0 1e10 1E-5 1.5e+3 1.0f32 2f64 1_0.0_1"},
        LexCase{"1. ;", "1. ;"}, LexCase{"1.foo()", "1 . foo ( )"},
        LexCase{"1..2 1..=2", "1 .~ . 2 1 .~ .~ = 2"},
        LexCase{"1.e3", "1 . e3"}, LexCase{"x.0.1 t.0", "x . 0.1 t . 0"},
        LexCase{"-1", "- 1"}));

// A raw string ends only at a quote followed by as many `#` as opened it: in `r##"x"#y"##` the
// inner `"#` has one too few and stays in the text. A prefix counts only when it touches the
// quote, so `b 'x'` is a name and then a character literal.
INSTANTIATE_TEST_SUITE_P(
    Strings, LexesTo,
    ::testing::Values(LexCase{R"("a\"b" "\\" "")", R"("a\"b" "\\" "")"},
                      LexCase{"\"multi\nline\"", "\"multi\nline\""},
                      LexCase{R"(b"bytes" c"cstr" "s"suffix)",
                              R"(b"bytes" c"cstr" "s"suffix)"},
                      LexCase{R"(r"raw\" r#"has "quote""# r##"x"#y"##)",
                              R"(r"raw\" r#"has "quote""# r##"x"#y"##)"},
                      LexCase{R"(br"b" br#"b"# cr"c" cr##"c"##)",
                              R"(br"b" br#"b"# cr"c" cr##"c"##)"},
                      LexCase{R"(b 'x' r "y" c)", R"(b 'x' r "y" c)"},
                      LexCase{"\"// not a comment /*\"",
                              "\"// not a comment /*\""}));

INSTANTIATE_TEST_SUITE_P(
    Punctuation, LexesTo,
    ::testing::Values(
        LexCase{"a::b => -> ..= += <<=",
                "a :~ : b =~ > -~ > .~ .~ = +~ = <~ <~ ="},
        LexCase{"a - -b", "a - - b"}, LexCase{"a/ /*c*/ /b", "a / / b"},
        LexCase{"a+//c\n+b", "a + + b"},  // a comment ends the operator
        LexCase{"#[a] #![b] $x ~y @ ? %", "# [ a ] #~ ! [ b ] $ x ~ y @ ? %"},
        LexCase{"x?;", "x ?~ ;"}, LexCase{"([{}])", "( [ { } ] )"}));

INSTANTIATE_TEST_SUITE_P(
    Comments, LexesTo,
    ::testing::Values(
        LexCase{"/// outer\nfn", "# [ doc = \" outer\" ] fn"},
        LexCase{"//! inner", "# ! [ doc = \" inner\" ]"},
        LexCase{"/** block */", "# [ doc = \" block \" ]"},
        LexCase{"/*! inner\n block */", "# ! [ doc = \" inner\\n block \" ]"},
        LexCase{"///", "# [ doc = \"\" ]"},
        LexCase{"/// say \"hi\", it's \\ ok\t!",
                "# [ doc = \" say \\\"hi\\\", it\\'s \\\\ ok\\t!\" ]"},
        LexCase{"/// doc\r\nfn", "# [ doc = \" doc\" ] fn"},
        LexCase{"//// plain\n/***/ /**/ /*** plain */ x", "x"},
        LexCase{"// plain\n/* plain */ x", "x"},
        LexCase{"/* a /* nested */ still comment */ x", "x"},
        LexCase{"/** a /* nested */ b */",
                "# [ doc = \" a /* nested */ b \" ]"},
        LexCase{"a;///d", "a ; # [ doc = \"d\" ]"}));

// A first line starting with `#!` is dropped unless the next token after it, past spaces and
// comments, is `[`; then it is an inner attribute and must be kept. Elsewhere in the text `#!` is
// ordinary punctuation. A leading byte order mark gives no token, and text of whitespace alone,
// U+2028 included, gives an empty stream.
INSTANTIATE_TEST_SUITE_P(
    FileStart, LexesTo,
    ::testing::Values(LexCase{"#!/usr/bin/env run-cargo-script\nfn main() {}",
                              "fn main ( ) { }"},
                      LexCase{"#![allow(x)]", "#~ ! [ allow ( x ) ]"},
                      LexCase{"#! /* c */ [allow(x)]", "#~ ! [ allow ( x ) ]"},
                      LexCase{"\xEF\xBB\xBF"
                              "fn",
                              "fn"},
                      LexCase{"x #!/not/a/shebang",
                              "x #~ !~ / not / a / shebang"},
                      LexCase{"", ""}, LexCase{" \t\r\n\u2028 ", ""}));

// Line and column count from 1, and the column counts characters, not bytes.
struct ErrorCase {
  const char* source;
  uint32_t line;
  uint32_t column;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class LexFails : public ::testing::TestWithParam<ErrorCase> {};

// A new map for each case makes positions start at 1:1. The assertion has to stop the test, since
// `error()` is only meaningful for a failed result; the tokens in its message are evaluated only
// when it fails, that is, when there are tokens to show.
TEST_P(LexFails, WithPosition) {
  SourceMap map("bad.rs");
  LexResult result = lex(GetParam().source, map);
  ASSERT_TRUE(!result.ok()) << "lexed: " << exact_tokens(result.tokens());
  const LexError& error = result.error();
  EXPECT_EQ(error.message, GetParam().message);
  EXPECT_EQ(error.line, GetParam().line);
  EXPECT_EQ(error.column, GetParam().column);
}

// The position is mostly where the refused construct begins, not where the lexer gave up:
// `f(0b102)` reports column 3, the start of the number, and an unclosed `{` is reported at the
// brace. `r##x` is different and points at the `x`. In `"é" \xFF` the bad byte is at column 5
// because `é` takes one column; counted in bytes it would be 6.
INSTANTIATE_TEST_SUITE_P(
    Errors, LexFails,
    ::testing::Values(
        ErrorCase{"a r#self", 1, 3, "`self` cannot be a raw identifier"},
        ErrorCase{"r#crate::x", 1, 1, "`crate` cannot be a raw identifier"},
        ErrorCase{"\"abc", 1, 1, "unterminated string literal"},
        ErrorCase{"x\n  \"abc\\\"", 2, 3, "unterminated string literal"},
        ErrorCase{"b\"abc", 1, 1, "unterminated byte string literal"},
        ErrorCase{"c\"abc", 1, 1, "unterminated C string literal"},
        ErrorCase{"/* a /* b */", 1, 1, "unterminated block comment"},
        ErrorCase{"x /** doc", 1, 3, "unterminated block comment"},
        ErrorCase{"r#\"abc\"", 1, 1, "unterminated raw string literal"},
        ErrorCase{"br##\"abc\"#", 1, 1, "unterminated raw string literal"},
        ErrorCase{"r##x", 1, 4,
                  "found invalid character; only `#` is allowed in raw string "
                  "delimitation: x"},
        ErrorCase{"x = '", 1, 5, "unterminated character literal"},
        ErrorCase{"'\\n", 1, 1, "unterminated character literal"},
        ErrorCase{"''", 1, 1, "empty character literal"},
        ErrorCase{"b'x", 1, 1, "unterminated byte literal"},
        ErrorCase{"'1a", 1, 1, "lifetimes cannot start with a number"},
        ErrorCase{"0x;", 1, 1, "no valid digits found for number"},
        ErrorCase{"1e+;", 1, 1, "expected at least one digit in exponent"},
        ErrorCase{"(]", 1, 2,
                  "mismatched closing delimiter `]`: the `(` at 1:1 is not "
                  "closed"},
        ErrorCase{"fn f() {\n  (\n}", 3, 1,
                  "mismatched closing delimiter `}`: the `(` at 2:3 is not "
                  "closed"},
        ErrorCase{"fn f() {\n  x", 1, 8, "unclosed delimiter `{`"},
        ErrorCase{"a )", 1, 3, "unexpected closing delimiter `)`"},
        ErrorCase{"a \\ b", 1, 3, "unexpected character `\\`"},
        ErrorCase{"`x`", 1, 1, "unexpected character `` ` ``"},
        ErrorCase{"é = € 2", 1, 5, "unexpected character `€` (U+20AC)"},
        ErrorCase{"\"é\" \xFF", 1, 5, "invalid UTF-8 in source text"},
        // Refused as a whole, before the mismatched delimiter.
        ErrorCase{"(]\n\"\xED\xA0\x80\"", 2, 2, "invalid UTF-8 in source text"},
        ErrorCase{"x 'ab' y", 1, 3,
                  "character literal may only contain one codepoint"},
        ErrorCase{"f(0b102)", 1, 3, "invalid digit for a base 2 literal"},
        ErrorCase{"'\\u{D800}'", 1, 1, "invalid unicode character escape"},
        ErrorCase{"c\"a\\x00\"", 1, 1,
                  "null characters in C string literals are not supported"},
        ErrorCase{"\"a\rb\"", 1, 1,
                  "bare CR not allowed in string, use \\r instead"},
        ErrorCase{"'r#Self", 1, 1, "`Self` cannot be a raw lifetime"},
        ErrorCase{"'a#", 1, 1, "prefix `'a` is unknown"},
        ErrorCase{"x f\"s\"", 1, 3, "prefix `f` is unknown"},
        ErrorCase{"#\"x\"#", 1, 1, "invalid string literal"},
        ErrorCase{"a ## b", 1, 3, "reserved multi-hash token is forbidden"},
        ErrorCase{"\"x\"_", 1, 1, "underscore literal suffix is not allowed"},
        ErrorCase{"/// a\rb", 1, 1, "bare CR not allowed in doc-comment"}));

// A source file's CR LF line breaks read as LF, inside literals and doc
// comments too; text lexed with one span (the contents of a literal) is
// taken as it is, and a CR inside a literal there is refused.
TEST(Lexer, CarriageReturnLineFeedInFilesOnly) {
  EXPECT_EQ(exact_tokens(lex_ok("/// doc\r\nfn x = \"a\r\nb\";")),
            "# [ doc = \" doc\" ] fn x = \"a\nb\" ;");
  EXPECT_FALSE(lex_with_span("\"a\r\nb\"", Span::from_id(3)).ok());
  EXPECT_FALSE(lex_with_span("r\"a\r\nb\"", Span::from_id(3)).ok());
  // Between tokens CR LF is whitespace, so it needs no conversion to lex.
  EXPECT_TRUE(lex_with_span("a\r\n::b", Span::from_id(3)).ok());
}

TEST(Lexer, SpansCoverTokensAndGroups) {
  SourceMap map("lib.rs");
  // The two line breaks and the non-ASCII name make wrong line starts or byte columns show up in
  // the expectations below.
  LexResult result = lex("fn\n  foo(\n é)  'a", map);
  ASSERT_TRUE(result.ok());
  const TokenStream& s = result.tokens();
  ASSERT_EQ(exact_tokens(s), "fn foo ( é ) '~ a");
  // Writes a span as `line:column-end_line:end_column`, with the end column one past the last
  // character. For a span without a place it records a failure and returns an empty string, so the
  // comparison fails as well instead of reading an empty optional.
  auto at = [&](Span span) {
    auto l = map.locate(span);
    EXPECT_TRUE(l.has_value());
    return l ? std::to_string(l->line) + ":" + std::to_string(l->column) + "-" +
                   std::to_string(l->end_line) + ":" +
                   std::to_string(l->end_column)
             : std::string();
  };
  EXPECT_EQ(at(s[0].span()), "1:1-1:3");
  EXPECT_EQ(at(s[1].span()), "2:3-2:6");
  EXPECT_EQ(at(s[2].span()), "2:6-3:4");              // the group, `(` to `)`
  EXPECT_EQ(at(s[2].stream()[0].span()), "3:2-3:3");  // one character
  EXPECT_EQ(at(s[3].span()), "3:6-3:7");              // the lifetime's `'`
  EXPECT_EQ(at(s[4].span()), "3:7-3:8");              // and its name
  EXPECT_EQ(map.locate(s[0].span())->file, "lib.rs");
  EXPECT_EQ(map.line_text(2), "  foo(");
  EXPECT_EQ(map.line_text(3), " é)  'a");
  // The source has three lines; asking for one past the last gives empty text.
  EXPECT_EQ(map.line_text(4), "");
  // Neither the call site span nor one made from `next_id()` belongs to a token of this map, so
  // both have no location.
  EXPECT_FALSE(map.locate(Span::call_site()).has_value());
  EXPECT_FALSE(map.locate(Span::from_id(map.next_id())).has_value());
  // Every tree has its own span.
  EXPECT_NE(s[0].span(), s[1].span());
  EXPECT_NE(s[2].span(), s[2].stream()[0].span());
}

TEST(Lexer, DocCommentTokensShareTheCommentSpan) {
  TokenStream s = lex_ok("x\n  /// doc\ny");
  ASSERT_EQ(exact_tokens(s), "x # [ doc = \" doc\" ] y");
  Span doc = span_at(2, 3);
  EXPECT_EQ(s[1].span(), doc);
  EXPECT_EQ(s[2].span(), doc);
  for (const TokenTree& t : s[2].stream()) EXPECT_EQ(t.span(), doc);
  EXPECT_EQ(describe_span(doc), "2:3-2:10");
}

TEST(Lexer, WithOneSpanForEverything) {
  Span span = Span::from_id(77);
  LexResult result = lex_with_span("::std::vec::Vec<(u8, [i32; 2])>", span);
  ASSERT_TRUE(result.ok());
  const TokenStream& s = result.tokens();
  EXPECT_EQ(exact_tokens(s),
            ":~ : std :~ : vec :~ : Vec < ( u8 , [ i32 ; 2 ] ) >");
  // Groups still to be visited wait in an explicit list, so the walk reaches the trees at every
  // depth. The pointers refer into `result`, which has to outlive the loop.
  std::vector<const TokenStream*> pending{&s};
  size_t seen = 0;
  while (!pending.empty()) {
    const TokenStream* next = pending.back();
    pending.pop_back();
    for (const TokenTree& t : *next) {
      EXPECT_EQ(t.span(), span);
      ++seen;
      if (t.is_group()) pending.push_back(&t.stream());
    }
  }
  // Twelve trees at the top level, three in the parentheses and three in the brackets; a group
  // counts as one tree. The count proves that the walk did not miss a level.
  EXPECT_EQ(seen, 18u);
}

TEST(Lexer, HundredThousandNestedGroups) {
  constexpr size_t kDepth = 100000;
  std::string text(kDepth, '(');
  text += "x";
  text.append(kDepth, ')');
  SourceMap map("deep.rs");
  LexResult result = lex(text, map);
  ASSERT_TRUE(result.ok());
  const TokenStream* level = &result.tokens();
  size_t depth = 0;
  // Goes down while a level holds exactly one group, and so stops at the level with `x`.
  while (level->size() == 1 && (*level)[0].is_group()) {
    level = &(*level)[0].stream();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(exact_tokens(*level), "x");
  // The result is destroyed here, level by level without recursion.
}

TEST(Lexer, UnclosedDeepNestingIsAnErrorAtTheInnermostGroup) {
  std::string text = "fn f() {\n" + std::string(50000, '[');
  SourceMap map("deep.rs");
  LexResult result = lex(text, map);
  ASSERT_TRUE(!result.ok());
  EXPECT_EQ(result.error().line, 2u);
  EXPECT_EQ(result.error().column, 50000u);
}

TEST(Lexer, ShebangOfOnlyHashBangsDoesNotRecurse) {
  // The shebang check looks past `#!` once, whatever follows.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "#!";
  text += "\nx";
  // The whole first line, 200000 characters of `#!`, is one shebang, which leaves only the `x` on
  // the second line.
  EXPECT_EQ(exact_tokens(lex_ok(text)), "x");
}

}  // namespace
}  // namespace kalmo
