/*
 * Checks how token memory is handed out: trees copy their text, scopes switch the current arena
 * and restore it, raw allocations are aligned and writable, and slices reuse their stream's trees.
 * `current_arena()` is what ties scopes to allocation, so the scope open at the time decides which
 * arena grows.
 */
#include "tokens/token_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tokens/token_stream.h"

namespace kalmo {
namespace {

TEST(TokenArena, TreesKeepTheirOwnCopyOfTheText) {
  ArenaScope scope;
  std::string text = "identifier_longer_than_any_small_string";
  TokenTree ident = TokenTree::ident(text, Span::call_site());
  TokenTree literal = TokenTree::literal("\"" + text + "\"", Span::call_site());
  text.assign(text.size(), 'x');
  EXPECT_EQ(ident.text(), "identifier_longer_than_any_small_string");
  EXPECT_EQ(literal.text(), "\"identifier_longer_than_any_small_string\"");
}

TEST(TokenArena, ScopesNestAndRestoreTheOuterArena) {
  TokenArena& outer = current_arena();
  const size_t outer_reserved = outer.reserved();
  {
    ArenaScope scope;
    TokenArena& inner = current_arena();
    EXPECT_NE(&inner, &outer);
    Vec<TokenTree> trees;
    for (int i = 0; i < 1000; ++i)
      trees.push_back(TokenTree::punct(';', Spacing::Alone, Span::call_site()));
    TokenStream stream(trees);
    EXPECT_GE(inner.reserved(), 1000 * sizeof(TokenTree));
    {
      // Given an existing arena, the scope makes that one current instead of a new one, and
      // leaving it brings `inner` back.
      ArenaScope adopted(outer);
      EXPECT_EQ(&current_arena(), &outer);
    }
    EXPECT_EQ(&current_arena(), &inner);
  }
  EXPECT_EQ(&current_arena(), &outer);
  EXPECT_EQ(outer.reserved(), outer_reserved);
}

TEST(TokenArena, AllocationsAreAlignedAndLargeOnesFit) {
  TokenArena arena;
  // Odd sizes would misalign the next block if they were not rounded up, and small requests after
  // the large ones check that the arena carries on.
  for (size_t bytes : {1, 3, 8, 17, 40000, 5, 3 << 20, 2}) {
    void* memory = arena.allocate(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignof(void*), 0u)
        << bytes;
    static_cast<char*>(memory)[bytes - 1] = 1;  // writable to the end
  }
  EXPECT_GE(arena.reserved(), size_t{3} << 20);
}

TEST(TokenArena, SlicesShareTheirStreamsTrees) {
  ArenaScope scope;
  Vec<TokenTree> trees;
  for (char c : std::string(";,.")) {
    trees.push_back(TokenTree::punct(c, Spacing::Alone, Span::call_site()));
  }
  TokenStream stream(trees);
  // The arguments are a begin and an end, not a length: (1, 2) holds one tree and (2, 2) none.
  TokenStream middle = stream.slice(1, 2);
  ASSERT_EQ(middle.size(), 1u);
  EXPECT_EQ(middle.trees().data(), stream.trees().data() + 1);
  EXPECT_EQ(stream.slice(0, 3).trees().data(), stream.trees().data());
  EXPECT_TRUE(stream.slice(2, 2).empty());
}

}  // namespace
}  // namespace kalmo
