/*
 * Checks that a list keeps its values in order while it grows, and that a list and its copy can
 * both go on appending without disturbing each other. The tests that append open an `ArenaScope`
 * before making their lists, so the scope outlives them.
 */
#include "tokens/arena_list.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

namespace kalmo {
namespace {

// A copy is therefore a plain copy of bytes, with no constructor that could detach its storage or
// notify the original.
static_assert(std::is_trivially_copyable_v<ArenaList<int>>);

std::vector<int> values(const ArenaList<int>& list) {
  return std::vector<int>(list.begin(), list.end());
}

TEST(ArenaList, GrowsKeepingEveryValueInOrder) {
  ArenaScope scope;
  ArenaList<int> list;
  std::vector<int> expected;
  for (int i = 0; i < 1000; ++i) {
    list.push_back(i * 3);
    expected.push_back(i * 3);
  }
  EXPECT_EQ(values(list), expected);
  EXPECT_EQ(list.front(), 0);
  EXPECT_EQ(list.back(), 2997);
  EXPECT_EQ(list[500], 1500);
}

// After the copy both lists end at the same place. If both wrote into the next slot, the later 3
// would replace the copy's 30.
TEST(ArenaList, AppendingToACopyLeavesTheOriginalAlone) {
  ArenaScope scope;
  ArenaList<int> original;
  original.push_back(1);
  original.push_back(2);  // room for more in the same block
  ArenaList<int> copy = original;
  copy.push_back(30);
  original.push_back(3);
  copy.push_back(40);
  EXPECT_EQ(values(original), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(values(copy), (std::vector<int>{1, 2, 30, 40}));
}

TEST(ArenaList, TheOriginalAppendingFirstLeavesTheCopyAlone) {
  ArenaScope scope;
  ArenaList<int> original;
  original.push_back(7);
  ArenaList<int> copy = original;
  original.push_back(8);
  copy.push_back(9);
  original.push_back(10);
  EXPECT_EQ(values(original), (std::vector<int>{7, 8, 10}));
  EXPECT_EQ(values(copy), (std::vector<int>{7, 9}));
}

// The runs of 2 and 7 make up all nine values, and the empty run must change nothing.
TEST(ArenaList, AppendsRunsOfValuesInPlaceOrAfterACopy) {
  ArenaScope scope;
  const int run[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ArenaList<int> list;
  list.append(run, 2);
  list.append(run + 2, 7);  // more than the first block holds
  list.append(run, 0);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ArenaList<int> copy = list;
  copy.append(run, 3);
  list.append(run + 8, 1);
  EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
  EXPECT_EQ(values(copy),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}));
}

TEST(ArenaList, AnEmptyListHasNoValues) {
  ArenaList<int> list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(list.begin(), list.end());
}

}  // namespace
}  // namespace kalmo
