#include "entry/lower_case.h"

#include <gtest/gtest.h>

// Every code point is checked against Rust's `str::to_lowercase` by
// tools/lower_case/check.sh (CTest: lower_case.every_code_point); these
// cases show the rules at work.

namespace kalmo::entry {
namespace {

TEST(LowerCase, MapsEveryScript) {
  struct Case {
    const char* text;
    const char* lower;
  };
  const Case cases[] = {
      {"Worker_Threads2", "worker_threads2"},
      {"flavor", "flavor"},
      // Latin-1: À É Î Ø Þ, and × (not a letter) stays.
      {"\xc3\x80\xc3\x89\xc3\x8e\xc3\x98\xc3\x9e\xc3\x97",
       "\xc3\xa0\xc3\xa9\xc3\xae\xc3\xb8\xc3\xbe\xc3\x97"},
      // Latin Extended-A: Ā Ĺ Ŋ Ÿ Ž, and ı (already small) stays.
      {"\xc4\x80\xc4\xb9\xc5\x8a\xc5\xb8\xc5\xbd\xc4\xb1",
       "\xc4\x81\xc4\xba\xc5\x8b\xc3\xbf\xc5\xbe\xc4\xb1"},
      // İ lower-cases to `i` and a combining dot above.
      {"\xc4\xb0", "i\xcc\x87"},
      // Greek: ΆΣΟΦΊΑ → άσοφία; a final capital sigma becomes ς, a lone
      // one σ, one before `_` (not a letter) ends its word.
      {"\xce\x86\xce\xa3\xce\x9f\xce\xa6\xce\x8a\xce\x91",
       "\xce\xac\xcf\x83\xce\xbf\xcf\x86\xce\xaf\xce\xb1"},
      {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},
      {"\xce\xa3", "\xcf\x83"},
      {"\xce\x91\xce\xa3_\xce\x92", "\xce\xb1\xcf\x82_\xce\xb2"},
      // Cyrillic: ЁЖИК Ѣ Ӂ → ёжик ѣ ӂ.
      {"\xd0\x81\xd0\x96\xd0\x98\xd0\x9a\xd1\xa2\xd3\x81",
       "\xd1\x91\xd0\xb6\xd0\xb8\xd0\xba\xd1\xa3\xd3\x82"},
      // Beyond the blocks above: Ⱥ (to a letter of another block), ẞ, the
      // title-case ǅ, and the full-width ＦＬＡＶＯＲ.
      {"\xc8\xba", "\xe2\xb1\xa5"},
      {"\xe1\xba\x9e", "\xc3\x9f"},
      {"\xc7\x85", "\xc7\x86"},
      {"\xef\xbc\xa6\xef\xbc\xac\xef\xbc\xa1\xef\xbc\xb6\xef\xbc\xaf\xef\xbc"
       "\xb2",
       "\xef\xbd\x86\xef\xbd\x8c\xef\xbd\x81\xef\xbd\x96\xef\xbd\x8f\xef\xbd"
       "\x92"},
      // The final-sigma rule looks past a case-ignorable mark (U+0301) to
      // the letter before, and past one after to a letter that follows.
      {"\xce\x91\xcc\x81\xce\xa3", "\xce\xb1\xcc\x81\xcf\x82"},
      {"\xce\x91\xce\xa3\xcc\x81\xce\x92", "\xce\xb1\xcf\x83\xcc\x81\xce\xb2"},
      // Not UTF-8: copied unchanged.
      {"A\xff", "A\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_lower_case(c.text), c.lower);
  }
}

}  // namespace
}  // namespace kalmo::entry
