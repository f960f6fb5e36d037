/*
 * Checks `Str` as a non-owning view of characters: its size, slicing, searching, ordering and
 * conversions. Searching and ordering are compared with `std::string_view` over small tables of
 * inputs, so the standard type supplies the expected results.
 */
#include "tokens/str.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

namespace kalmo {
namespace {

TEST(Str, MeasuresLiteralsAndViewsStandardStrings) {
  constexpr Str fixed = "const";
  static_assert(fixed.size() == 5);
  std::string owned = "owned text";
  Str view = owned;
  EXPECT_EQ(view.size(), owned.size());
  // Equal pointers show that nothing was copied, so `owned` has to outlive `view`.
  EXPECT_EQ(view.data(), owned.data());
  EXPECT_TRUE(Str().empty());
  // The explicit length keeps the embedded NUL, where measuring the literal as a C string would
  // stop at 1.
  EXPECT_EQ(Str("a\0b", 3).size(), 3u);
}

TEST(Str, SubstrClampsToTheEnd) {
  Str text = "abcdef";
  EXPECT_EQ(text.substr(2), "cdef");
  EXPECT_EQ(text.substr(2, 2), "cd");
  EXPECT_EQ(text.substr(4, 100), "ef");
  EXPECT_EQ(text.substr(6), "");
  // Differs from `std::string_view::substr`, which throws when the start is past the end.
  EXPECT_EQ(text.substr(9), "");
  Str trimmed = text;
  trimmed.remove_suffix(2);
  EXPECT_EQ(trimmed, "abcd");
}

TEST(Str, FindsAsTheStandardViewDoes) {
  const char* samples[] = {"", "a", "r#\"x\"#", "0x1f_u8", "aaab", "\"##"};
  const char* needles[] = {"", "a", "\"#", "ab", "_", "##", "zz"};
  for (const char* sample : samples) {
    std::string_view expected(sample);
    Str text(sample);
    // Runs one position past the end: for "a" it tries 0, 1 and 2. An empty needle is still found
    // at 1 but no longer at 2.
    for (size_t pos = 0; pos <= expected.size() + 1; ++pos) {
      for (const char* needle : needles) {
        EXPECT_EQ(text.find(Str(needle), pos), expected.find(needle, pos))
            << sample << " / " << needle << " @" << pos;
        EXPECT_EQ(text.find_first_not_of(Str(needle), pos),
                  expected.find_first_not_of(needle, pos))
            << sample << " / " << needle << " @" << pos;
      }
      EXPECT_EQ(text.find('#', pos), expected.find('#', pos));
    }
  }
}

TEST(Str, OrdersAsTheStandardViewDoes) {
  const char* words[] = {"",
                         "a",
                         "ab",
                         "b",
                         "\xc3\xa9",
                         "18446744073709551615",
                         "18446744073709551616"};
  for (const char* a : words) {
    for (const char* b : words) {
      std::string_view x(a), y(b);
      EXPECT_EQ(Str(a) == Str(b), x == y) << a << " " << b;
      EXPECT_EQ(Str(a) < Str(b), x < y) << a << " " << b;
      EXPECT_EQ(Str(a) > Str(b), x > y) << a << " " << b;
      EXPECT_EQ(Str(a) <= Str(b), x <= y) << a << " " << b;
    }
  }
}

TEST(Str, ConvertsToStandardStringsAndStreams) {
  Str text = "tokens";
  std::string owned = text;
  std::string_view view = text;
  EXPECT_EQ(owned, "tokens");
  EXPECT_EQ(view, "tokens");
  EXPECT_TRUE(text == owned);
  EXPECT_TRUE(view == text);
  EXPECT_FALSE(text != std::string("tokens"));
  std::ostringstream out;
  out << "[" << text << "]";
  EXPECT_EQ(out.str(), "[tokens]");
}

}  // namespace
}  // namespace kalmo
