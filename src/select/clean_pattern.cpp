#include "select/clean_pattern.h"

#include "syntax/parse.h"
#include "syntax/pat.h"
#include "tokens/vec.h"

namespace kalmo::select {

namespace {

using syntax::BindingModes;

// One stream being copied: its trees, the next one to look at, where what
// has been kept of them starts among the kept trees of all open levels,
// and the group the stream is the contents of.
struct Level {
  TreeList trees;
  size_t next;
  size_t kept_from;
  const TokenTree* group;
};

// `input` without the binding modes' trees. Only the groups that hold one
// are made again (with the delimiter and span of the original); every
// other tree is kept as it is. `modes.trees` lists, in source order, the
// trees to drop and the groups to make again, so walking the trees in
// order meets each entry as the next one. An explicit stack, as patterns
// nest as deep as the parser's depth limit lets them.
TokenStream without_modes(const TokenStream& input, const BindingModes& modes) {
  size_t entry = 0;
  Vec<Level> stack;
  // The trees kept so far: those of each open level follow those of the
  // level it is in, so a level ends by taking the tail.
  Vec<TokenTree> kept;
  stack.push_back({input.trees(), 0, 0, nullptr});
  for (;;) {
    const Level& level = stack.back();
    if (level.next == level.trees.size()) {
      TokenStream contents(kept.data() + level.kept_from,
                           kept.size() - level.kept_from);
      if (!level.group) return contents;
      TokenTree group = TokenTree::group(level.group->delimiter(), contents,
                                         level.group->span());
      kept.truncate(level.kept_from);
      stack.pop_back();
      kept.push_back(group);
      continue;
    }
    const TokenTree& tree = level.trees[stack.back().next++];
    if (entry < modes.trees.size() && modes.trees[entry] == &tree) {
      ++entry;
      // A group to make again; any other entry is a tree to drop.
      if (tree.is_group())
        stack.push_back({tree.stream().trees(), 0, kept.size(), &tree});
      continue;
    }
    kept.push_back(tree);
  }
}

}  // namespace

TokenStream clean_pattern_macro(const TokenStream& input) {
  BindingModes modes;
  Status read = syntax::parse_all(input, [&](syntax::Cursor& c) {
    return syntax::recognize_pat_no_top_alt(c, &modes);
  });
  if (!read.ok() || modes.trees.empty()) return input;
  return without_modes(input, modes);
}

}  // namespace kalmo::select
