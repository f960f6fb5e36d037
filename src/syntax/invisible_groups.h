#pragma once

// Stepping through invisible groups. A fragment that `macro_rules!`
// substitutes (`$e:expr`, `$l:literal`, `$item:item`, …) reaches a macro in
// an invisible (`Delimiter::None`) group, and in one more each time a macro
// hands it on. Where a fragment can stand, the grammar reads what the groups
// hold; every such reading goes through the functions here. The one on
// the path of every function head is always inlined, as -Og, which
// build.rs uses, would call it; the others are compiled once, in
// invisible_groups.cpp, rather than in every unity file that calls them.

#include "tokens/token_stream.h"

namespace kalmo::syntax {

// The invisible group that is all of `stream`, or nullptr.
inline const TokenTree* sole_invisible_group(const TokenStream& stream) {
  return stream.size() == 1 && stream[0].is_group(Delimiter::None) ? &stream[0]
                                                                   : nullptr;
}

// The group whose contents stand for `group`'s: `group` itself, or the
// innermost of the invisible groups that fill it alone (`[$m]`, `{$b}`).
const TokenTree& innermost_holder(const TokenTree& group);

// `stream`, or the contents of the invisible groups that fill it alone.
inline const TokenStream& through_invisible_groups(const TokenStream& stream) {
  const TokenTree* group = sole_invisible_group(stream);
  return group ? innermost_holder(*group).stream() : stream;
}

// `tree`, or the one tree that the invisible groups around it hold alone;
// for groups that hold several trees, the innermost group itself.
[[gnu::always_inline]] inline const TokenTree* through_invisible_groups(
    const TokenTree* tree) {
  if (tree == nullptr || !tree->is_group(Delimiter::None)) return tree;
  const TokenTree& holder = innermost_holder(*tree);
  return holder.stream().size() == 1 ? &holder.stream()[0] : &holder;
}

// The contents of the invisible groups around `tree`, or nullptr when
// `tree` is not an invisible group.
const TokenStream* fragment_contents(const TokenTree* tree);

}  // namespace kalmo::syntax
