/*
 * Checks the error a Lookahead builds from the peeks that missed. Peek calls and expect() add
 * descriptions to one list, and error() joins them, with different wording for an empty list, one
 * entry, several entries and the end of input. The cursor is put in place before the Lookahead is
 * made, since its position decides the span of the error.
 */
#include "syntax/lookahead.h"

#include <gtest/gtest.h>

#include <string>

#include "support/syntax/queries.h"
#include "syntax/cursor.h"
#include "test_support.h"

namespace kalmo::syntax {
namespace {

std::string message_of(const Lookahead& look) {
  return std::string(look.error().message());
}

TEST(Lookahead, SaysWhatItLookedFor) {
  TokenStream tokens = lex_ok("x");
  Cursor c(tokens);
  {
    Lookahead look(c);
    EXPECT_EQ(message_of(look), "unexpected token");
  }
  {
    Lookahead look(c);
    look.peek_keyword("fn");
    EXPECT_EQ(message_of(look), "expected `fn`");
  }
  {
    // Tokens are shown in backquotes, while classes such as literal and free text given to
    // expect() are shown bare.
    Lookahead look(c);
    look.peek_keyword("fn");
    look.peek_punct('(');
    look.peek_literal();
    look.peek_group(Delimiter::Brace);
    look.expect("type");
    EXPECT_EQ(message_of(look),
              "expected one of: `fn`, `(`, literal, curly braces, type");
    EXPECT_SPAN_AT(look.error().messages()[0].start, 1, 1);
  }
}

TEST(Lookahead, ShowsEachExpectationOnceInFirstOrder) {
  TokenStream tokens = lex_ok("x");
  Cursor c(tokens);
  Lookahead look(c);
  look.peek_punct(',');
  look.peek_keyword("as");
  look.peek_punct(',');
  look.expect("identifier");
  look.peek_ident();                // the same description, not a token
  look.peek_keyword("identifier");  // a token of that name is another thing
  EXPECT_EQ(message_of(look),
            "expected one of: `,`, `as`, identifier, `identifier`");
}

TEST(Lookahead, AtTheEndSaysSoAtTheEndSpan) {
  TokenStream tokens = lex_ok("(x)");
  Cursor inside = enter_group(Cursor(tokens));
  // Steps past `x`, so the cursor stands at the end inside the parentheses.
  inside.advance();
  Lookahead look(inside);
  look.peek_punct(',');
  look.peek_punct(')');
  MacroError error = look.error();
  EXPECT_EQ(error.message(),
            "unexpected end of input, expected one of: `,`, `)`");
  // No token is left to point at, so the error takes the span of the enclosing group.
  EXPECT_EQ(error.messages()[0].start, tokens[0].span());
}

TEST(Lookahead, KeepsEveryExpectationPastItsInlineRoom) {
  TokenStream tokens = lex_ok("x");
  Cursor c(tokens);
  Lookahead look(c);
  // The 25 words are distinct, so none is merged as a duplicate and a lost or reordered entry
  // changes the message.
  static const char* const kWords[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6",
                                       "a7", "a8", "a9", "b0", "b1", "b2", "b3",
                                       "b4", "b5", "b6", "b7", "b8", "b9", "c0",
                                       "c1", "c2", "c3", "c4"};
  std::string expected = "expected one of: ";
  bool first = true;
  for (const char* word : kWords) {
    look.peek_keyword(word);
    expected += first ? "" : ", ";
    expected += std::string("`") + word + "`";
    first = false;
  }
  EXPECT_EQ(message_of(look), expected);
}

}  // namespace
}  // namespace kalmo::syntax
