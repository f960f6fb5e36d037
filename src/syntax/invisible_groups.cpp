/*
 * Unwraps nested invisible groups, returning references into the caller's tree rather than copies.
 */
#include "syntax/invisible_groups.h"

namespace kalmo::syntax {

const TokenTree& innermost_holder(const TokenTree& group) {
  const TokenTree* holder = &group;
  // Stops at an empty group or one holding several trees.
  while (holder->stream().size() == 1 &&
         holder->stream()[0].is_group(Delimiter::None)) {
    holder = &holder->stream()[0];
  }
  return *holder;
}

const TokenStream* fragment_contents(const TokenTree* tree) {
  if (tree == nullptr || !tree->is_group(Delimiter::None)) return nullptr;
  return &innermost_holder(*tree).stream();
}

}  // namespace kalmo::syntax
