/*
 * Checks `Text`, a growing string buffer, along with `concat` and `append_utf8`. Each test opens
 * an `ArenaScope` before building text, and the views it takes are read while that scope is still
 * open.
 */
#include "tokens/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tokens/token_arena.h"
#include "tokens/utf8.h"

namespace kalmo {
namespace {

TEST(Text, GrowsPastItsFirstBlockKeepingEveryCharacter) {
  ArenaScope scope;
  Text text;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    char c = static_cast<char>('a' + i % 26);
    text += c;
    expected += c;
    // Holds for 72 of the 500 rounds, so the text ends up with 500 + 72 * 5 = 860 characters.
    if (i % 7 == 0) {
      text += "-xyz-";
      expected += "-xyz-";
    }
  }
  EXPECT_EQ(text.view(), expected);
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_EQ(text.back(), expected.back());
}

// The loop adds 2900 characters, yet `before` must still read "start", so growing may neither
// overwrite nor release the characters it views.
TEST(Text, EarlierViewsSurviveGrowth) {
  ArenaScope scope;
  Text text("start");
  std::string_view before = text.view();
  for (int i = 0; i < 100; ++i) text += "more text to move the buffer ";
  EXPECT_EQ(before, "start");
  EXPECT_EQ(text.view().substr(0, 5), "start");
}

TEST(Text, PrependsBeforeTheContents) {
  ArenaScope scope;
  Text text("`fn`, `unsafe`");
  text.prepend("expected one of: ");
  text.prepend("unexpected end of input, ");
  EXPECT_EQ(text.view(),
            "unexpected end of input, expected one of: `fn`, `unsafe`");
  Text empty;
  empty.prepend("alone");
  EXPECT_EQ(empty.view(), "alone");
}

// Covers the edges: zero must still give one digit, and the last value is the largest in 64 bits,
// with 20 digits.
TEST(Text, AppendsDecimalNumbers) {
  ArenaScope scope;
  const std::pair<unsigned long long, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {4096, "4096"},
      {18446744073709551615ull, "18446744073709551615"},
  };
  for (const auto& [value, digits] : cases) {
    Text text;
    text.append_decimal(value);
    EXPECT_EQ(text.view(), digits);
  }
}

TEST(Text, MovedFromTextIsEmptyAndIndependent) {
  ArenaScope scope;
  Text first("shared?");
  Text second(std::move(first));
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move)
  // Appending to both afterwards would expose a buffer they still shared.
  first += "other";
  second += " no";
  EXPECT_EQ(first.view(), "other");
  EXPECT_EQ(second.view(), "shared? no");
}

TEST(Text, ConcatJoinsPiecesIncludingEmptyOnes) {
  ArenaScope scope;
  EXPECT_EQ(concat({"a", "", "bc", std::string_view(), "d"}), "abcd");
  EXPECT_EQ(concat({}), "");
  std::string source = "temporary";
  std::string_view joined = concat({"[", source, "]"});
  // Overwrites `source` in place at the same length, so a result that still pointed into it would
  // read as x's.
  source.assign(source.size(), 'x');
  EXPECT_EQ(joined, "[temporary]");
}

TEST(Text, TakesUtf8Encodings) {
  ArenaScope scope;
  Text text;
  // These take one, two, three and four bytes in UTF-8.
  for (char32_t c : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) {
    append_utf8(text, c);
  }
  EXPECT_EQ(text.view(), "a\u00e9\u20ac\U0001F600");
}

}  // namespace
}  // namespace kalmo
