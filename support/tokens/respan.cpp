/*
 * Rebuilds the trees depth first with an explicit stack of levels instead of recursion, so deep
 * nesting does not use up the call stack.
 */
#include "support/tokens/respan.h"

#include <utility>
#include <vector>

namespace kalmo {

TokenStream respan(const TokenStream& tokens, Span span) {
  // A group is rebuilt once its contents are; the stack holds the groups
  // being rebuilt, innermost last.
  struct Level {
    TreeList source;
    size_t index;
    Vec<TokenTree> rebuilt;
    Delimiter delimiter;
  };
  std::vector<Level> stack;
  stack.push_back({tokens.trees(), 0, {}, Delimiter::None});
  stack.back().rebuilt.reserve(tokens.size());
  while (true) {
    Level& level = stack.back();
    if (level.index == level.source.size()) {
      if (stack.size() == 1) return TokenStream(std::move(level.rebuilt));
      TokenTree group = TokenTree::group(
          level.delimiter, TokenStream(std::move(level.rebuilt)), span);
      // The group is built before this pop because `level` refers to the entry being removed.
      stack.pop_back();
      stack.back().rebuilt.push_back(std::move(group));
      continue;
    }
    const TokenTree& tree = level.source[level.index++];
    if (tree.is_group()) {
      TreeList children = tree.stream().trees();
      // The push may move the levels, so `level` is not used after it; its index is already past
      // this group.
      stack.push_back({children, 0, {}, tree.delimiter()});
      stack.back().rebuilt.reserve(children.size());
    } else {
      level.rebuilt.push_back(tree.with_span(span));
    }
  }
}

}  // namespace kalmo
