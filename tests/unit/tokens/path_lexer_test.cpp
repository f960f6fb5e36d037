#include "tokens/path_lexer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "support/tokens/lexer.h"
#include "test_support.h"

namespace kalmo {
namespace {

constexpr Span kLiteralSpan = Span::from_id(4242);

TEST(PathLexer, MakesIdentifiersAndColonsWithTheGivenSpan) {
  struct Case {
    const char* text;
    const char* tokens;
  };
  const Case cases[] = {
      {"kalmo", "kalmo"},
      {"::kalmo::rt", ":~ : kalmo :~ : rt"},
      {" a :: b ", "a :~ : b"},
      {"a: :b", "a : : b"},
      {"a:/**/:b", "a : : b"},
      {"crate::x", "crate :~ : x"},
      {"r#async::r#fn", "r#async :~ : r#fn"},
      {"_", "_"},
      {"_a1", "_a1"},
      {"ñandú::東京", "ñandú :~ : 東京"},
      {"a /* x /* nested */ y */ b", "a b"},
      {"a // rest of the line\n::b", "a :~ : b"},
      {"a //// not a doc comment", "a"},
      {"a /*** not a doc comment */", "a"},
      {"a /**/", "a"},
      {"\u2028a\u0085", "a"},
      {"", ""},
      {":::", ":~ :~ :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Optional<TokenStream> tokens = lex_path_text(c.text, kLiteralSpan);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(exact_tokens(*tokens), c.tokens);
    for (const TokenTree& tree : *tokens) EXPECT_EQ(tree.span(), kLiteralSpan);
  }
}

TEST(PathLexer, RefusesWhatNoPathOfModulesHolds) {
  for (const char* text : {
           "a<T>",
           "a::b()",
           "a.b",
           "1",
           "a 1",
           "'a",
           "\"a\"",
           "r\"a\"",
           "b'a'",
           "a#",
           "r#",
           "r#crate",
           "r#self",
           "r#Self",
           "r#super",
           "r#_",
           "/// doc",
           "//! doc",
           "/** doc */",
           "/*! doc */",
           "/* open",
           "a /* /* */",
           "a\u00a0b",
           "\u00e9\u0301x\u20ac",
           "$crate",
           "a-b",
           "\xEF\xBB\xBF"
           "kalmo",
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(lex_path_text(text, kLiteralSpan));
  }
}

// The trees the lexer of Rust source makes of `text`, when they are all
// identifiers and `:`: the only ones the path lexer may make, and then it
// must make exactly them.
Optional<TokenStream> path_tokens_of_full_lexer(const std::string& text) {
  // The space keeps the lexer from taking a leading `#!` line as a file's
  // shebang, which the start of a string is not.
  LexResult lexed = lex_with_span(" " + text, kLiteralSpan);
  if (!lexed.ok()) return {};
  for (const TokenTree& tree : lexed.tokens()) {
    if (!tree.is_ident() && !tree.is_punct(':')) return {};
  }
  return lexed.tokens();
}

TEST(PathLexer, AgreesWithTheLexerOfRustSource) {
  // Texts made of pieces where the two could part: comment and doc-comment
  // openers, raw prefixes, colons, identifiers beyond ASCII, whitespace and
  // characters that are not.
  const char* const pieces[] = {
      "a",      "r",      "#",  "r#", "_",  ":",     "::",   " ",
      "\n",     "/",      "*",  "/*", "*/", "//",    "!",    "é",
      "1",      "'",      "\"", "<",  ">",  "crate", "self", "\u2028",
      "\u00a0", "\u0301", "b",  "-",  "$",  "\t",    "ß",
  };
  std::mt19937 random(20261221);
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 8);
  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
    SCOPED_TRACE(text);
    Optional<TokenStream> ours = lex_path_text(text, kLiteralSpan);
    Optional<TokenStream> reference = path_tokens_of_full_lexer(text);
    ASSERT_EQ(ours.has_value(), reference.has_value());
    if (!ours) continue;
    ++accepted;
    ASSERT_EQ(exact_tokens(*ours), exact_tokens(*reference));
  }
  // Enough of the texts are paths for the comparison to mean something.
  EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace kalmo
