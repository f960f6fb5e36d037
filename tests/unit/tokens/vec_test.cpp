/*
 * Exercises `Vec` through the states where element lifetime matters: growth, self-insertion, copy,
 * move, shrinking and destruction. Element types are chosen to cover both trivially copyable ones
 * (`TokenTree`, `int`) and ones that own memory or count themselves (`std::string`, `Counted`).
 * `Counted::live` is shared static state, so a test that reads it sets it to zero first and lets
 * its vectors leave scope before the last check.
 */
#include "tokens/vec.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "tokens/token_stream.h"

namespace kalmo {
namespace {

// Counts live objects, so that a test sees every destructor run once.
struct Counted {
  static inline int live = 0;
  int value;
  explicit Counted(int v) : value(v) { ++live; }
  Counted(const Counted& o) : value(o.value) { ++live; }
  Counted(Counted&& o) noexcept : value(o.value) {
    // Marks the source, so that a value check fails if a moved-from element is ever read in place
    // of the new one.
    o.value = -1;
    ++live;
  }
  // Assignment neither creates nor destroys an object, so `live` stays as it is.
  Counted& operator=(const Counted&) = default;
  ~Counted() { --live; }
};
static_assert(!std::is_trivially_copyable_v<Counted>);

TEST(Vec, GrowthKeepsTriviallyCopyableElementsInOrder) {
  static_assert(std::is_trivially_copyable_v<TokenTree>);
  Vec<TokenTree> trees;
  for (int i = 0; i < 1000; ++i) {
    trees.push_back(TokenTree::ident(std::to_string(i), Span::call_site()));
  }
  // An ASSERT, because the loop below would index out of range if the size were wrong.
  ASSERT_EQ(trees.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(trees[i].text(), std::to_string(i));
}

TEST(Vec, GrowthMovesOtherElementsInOrder) {
  Vec<std::string> words;
  for (int i = 0; i < 1000; ++i) {
    // Long enough to live on the heap, so a bytewise copy would be caught.
    words.emplace_back("a word that does not fit inline " + std::to_string(i));
  }
  ASSERT_EQ(words.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(words[i], "a word that does not fit inline " + std::to_string(i));
  }
}

TEST(Vec, PushingOwnElementWhileGrowing) {
  Vec<std::string> words{"a long string that lives on the heap"};
  // `words[0]` refers into the vector's own storage, so a push that reallocates must still read it
  // correctly.
  for (int i = 0; i < 100; ++i) words.push_back(words[0]);
  for (const std::string& w : words) {
    EXPECT_EQ(w, "a long string that lives on the heap");
  }
  Vec<int> numbers{1, 2, 3};
  // Each round appends the whole vector to itself, doubling it: 3, 6, 12, 24, 48, 96.
  for (int i = 0; i < 5; ++i)
    numbers.insert(numbers.end(), numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), 96u);
  for (size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(numbers[i], static_cast<int>(i % 3) + 1);
  }
}

TEST(Vec, MoveLeavesTheSourceEmpty) {
  Vec<std::string> a{"x", "y"};
  Vec<std::string> b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT: the moved-from state is what is tested
  EXPECT_EQ(b, (Vec<std::string>{"x", "y"}));
  Vec<std::string> c{"z"};
  c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT
  EXPECT_EQ(c, (Vec<std::string>{"x", "y"}));
  a.push_back("again");  // a moved-from vector is usable
  EXPECT_EQ(a.size(), 1u);
}

TEST(Vec, CopiesAreIndependent) {
  Vec<std::string> a{"x", "y"};
  Vec<std::string> b(a);
  b[0] = "changed";
  a = b;
  b.pop_back();
  EXPECT_EQ(a, (Vec<std::string>{"changed", "y"}));
  EXPECT_EQ(b, (Vec<std::string>{"changed"}));
}

TEST(Vec, DestructorsRunExactlyOnce) {
  Counted::live = 0;
  {
    Vec<Counted> v;
    for (int i = 0; i < 100; ++i) v.emplace_back(i);
    EXPECT_EQ(Counted::live, 100);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(v[i].value, i);
    v.pop_back();
    EXPECT_EQ(Counted::live, 99);
    Vec<Counted> copy(v);
    EXPECT_EQ(Counted::live, 198);
    copy.truncate(10);
    // 198 less the 89 elements cut from the 99 in `copy`.
    EXPECT_EQ(Counted::live, 109);
    Vec<Counted> moved(std::move(copy));
    // Unchanged: a move must not leave extra live elements behind in `copy`.
    EXPECT_EQ(Counted::live, 109);
    moved = v;
    // The 10 old elements go and 99 copies come: 109 - 10 + 99.
    EXPECT_EQ(Counted::live, 198);
    moved.clear();
    EXPECT_EQ(Counted::live, 99);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Vec, ResizeValueInitialisesNewElements) {
  Vec<uint8_t> bytes{7};
  bytes.resize(4);
  EXPECT_EQ(bytes, (Vec<uint8_t>{7, 0, 0, 0}));
  bytes.resize(1);
  EXPECT_EQ(bytes, (Vec<uint8_t>{7}));
}

}  // namespace
}  // namespace kalmo
