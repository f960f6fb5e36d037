// The identifier classes: the compiler's, their ASCII part, whole texts.

#include "tokens/unicode_xid.h"

#include <gtest/gtest.h>

#include <string>

namespace kalmo {
namespace {

// The classes that hold a code point, as bits.
constexpr unsigned kNone = 0;
constexpr unsigned kAsciiStart = 1;
constexpr unsigned kAsciiContinue = 2;
constexpr unsigned kStart = 4;
constexpr unsigned kContinue = 8;
constexpr unsigned kEvery = 15;

struct ClassCase {
  char32_t code_point;
  unsigned classes;
};

TEST(IdentClasses, EachCodePointInTheClassesThatHoldIt) {
  const ClassCase cases[] = {
      {U'a', kEvery},
      {U'Z', kEvery},
      {U'_', kEvery},
      {U'7', kAsciiContinue | kContinue},
      {U'$', kNone},
      // é and 中 are letters, but not ASCII ones.
      {0xE9, kStart | kContinue},
      {0x4E2D, kStart | kContinue},
      // A combining accent and an Arabic-Indic digit only continue one.
      {0x301, kContinue},
      {0x660, kContinue},
      // ×, a snowman and an emoji are in no class, though their UTF-8
      // bytes are all at or above 0x80.
      {0xD7, kNone},
      {0x2603, kNone},
      {0x1F600, kNone},
  };
  for (const ClassCase& c : cases) {
    const char32_t cp = c.code_point;
    const unsigned found = (is_ascii_ident_start(cp) ? kAsciiStart : 0) |
                           (is_ascii_ident_continue(cp) ? kAsciiContinue : 0) |
                           (is_ident_start(cp) ? kStart : 0) |
                           (is_ident_continue(cp) ? kContinue : 0);
    EXPECT_EQ(found, c.classes) << "U+" << std::hex << unsigned{cp};
  }
}

TEST(IdentClasses, AByteOfUtf8IsNoAsciiLetter) {
  const std::string e_acute = "\xC3\xA9";
  EXPECT_FALSE(is_ascii_ident_start(e_acute[0]));
  EXPECT_FALSE(is_ascii_ident_continue(e_acute[1]));
}

TEST(IsIdentText, AStartThenContinuingCodePoints) {
  struct TextCase {
    const char* text;
    bool ident;
  };
  const TextCase cases[] = {
      {"_", true},
      {"a", true},
      {"_1", true},
      {"snake_Case9", true},
      {"\xC3\xA9", true},
      {"na\xC3\xAFve", true},
      {"a\xCC\x81", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", true},
      {"", false},
      {"1a", false},
      {"a-b", false},
      {"a b", false},
      {"r#x", false},
      {"u\xC3\x97", false},
      {"\xCC\x81\x61", false},
      {"a\xE2\x98\x83", false},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(is_ident_text(c.text), c.ident) << c.text;
  }
}

}  // namespace
}  // namespace kalmo
