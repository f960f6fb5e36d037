/*
 * Checks the states, conversions, copies and destruction of `Optional`. Most of the lifetime
 * checks rest on `Counted`, whose static counter rises with each construction and falls with each
 * destruction, so a leaked or doubly destroyed value shows up as a wrong count.
 */
#include "tokens/optional.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "tokens/token_stream.h"

namespace kalmo {
namespace {

// Copying stays trivial when the value's own copying is, and must not be when the value manages
// memory, as `std::string` does.
static_assert(std::is_trivially_copyable_v<Optional<TokenTree>>);
static_assert(std::is_trivially_copyable_v<Optional<size_t>>);
static_assert(!std::is_trivially_copyable_v<Optional<std::string>>);

// Counts the live objects, to see every construction matched by one
// destruction.
struct Counted {
  // Moves count too, because a moved-from object still gets destroyed. Declaring the move
  // constructor deletes the implicit assignment operators, so `Optional` has to assign by
  // destroying and constructing.
  static int live;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) { ++live; }
  Counted(const Counted& other) : text(other.text) { ++live; }
  Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++live; }
  ~Counted() { --live; }
};
int Counted::live = 0;

TEST(Optional, EmptyAndFullStates) {
  Optional<int> none;
  Optional<int> also_none = nullopt;
  Optional<int> five = 5;
  EXPECT_FALSE(none.has_value());
  EXPECT_FALSE(also_none);
  EXPECT_TRUE(five);
  EXPECT_EQ(*five, 5);
  EXPECT_EQ(none.value_or(7), 7);
  EXPECT_EQ(five.value_or(7), 5);
  EXPECT_TRUE(none == nullopt);
  EXPECT_FALSE(five == nullopt);
  EXPECT_TRUE(five == Optional<int>(5));
  EXPECT_FALSE(five == Optional<int>(6));
  EXPECT_FALSE(five == none);
}

TEST(Optional, ConvertsTheValueItIsGiven) {
  Optional<Str> text = "literal";
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "literal");
  Optional<size_t> size = 3;
  EXPECT_EQ(*size, 3u);
}

TEST(Optional, CopiesMovesAndDestroysEveryValueOnce) {
  {
    // The temporary is gone by the end of the statement, which leaves one live object.
    Optional<Counted> a = Counted("a");
    EXPECT_EQ(Counted::live, 1);
    Optional<Counted> b = a;
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(b->text, "a");
    Optional<Counted> c = std::move(a);
    EXPECT_EQ(c->text, "a");
    EXPECT_EQ(Counted::live, 3);  // a moved-from value is still a value
    b = Optional<Counted>();
    EXPECT_FALSE(b);
    EXPECT_EQ(Counted::live, 2);
    b = c;
    EXPECT_EQ(b->text, "a");
    // The old "a" is destroyed as "b" takes its place, so the count stays at 3.
    b.emplace("b");
    EXPECT_EQ(b->text, "b");
    EXPECT_EQ(Counted::live, 3);
    Optional<Counted>& same = b;
    b = same;  // self-assignment keeps the value
    EXPECT_EQ(b->text, "b");
    c.reset();
    EXPECT_EQ(Counted::live, 2);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Optional, MovesTheValueOutOfATemporary) {
  Optional<std::string> text = std::string(40, 'x');
  std::string taken = *std::move(text);
  EXPECT_EQ(taken, std::string(40, 'x'));
}

}  // namespace
}  // namespace kalmo
