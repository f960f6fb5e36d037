#include "syntax/invisible_groups.h"

namespace kalmo::syntax {

const TokenTree& innermost_holder(const TokenTree& group) {
  const TokenTree* holder = &group;
  while (const TokenTree* inner = sole_invisible_group(holder->stream())) {
    holder = inner;
  }
  return *holder;
}

const TokenStream& through_invisible_groups(const TokenStream& stream) {
  const TokenTree* group = sole_invisible_group(stream);
  return group ? innermost_holder(*group).stream() : stream;
}

const TokenTree* through_invisible_groups(const TokenTree* tree) {
  if (tree == nullptr || !tree->is_group(Delimiter::None)) return tree;
  const TokenTree& holder = innermost_holder(*tree);
  return holder.stream().size() == 1 ? &holder.stream()[0] : &holder;
}

const TokenStream* fragment_contents(const TokenTree* tree) {
  if (tree == nullptr || !tree->is_group(Delimiter::None)) return nullptr;
  return &innermost_holder(*tree).stream();
}

}  // namespace kalmo::syntax
