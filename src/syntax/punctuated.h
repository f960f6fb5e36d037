#pragma once

// Small building blocks shared by the syntax nodes: a separated list that
// keeps its separators, and a multi-character operator kept as its
// punctuation trees.

#include <utility>
#include <vector>

#include "builder/token_builder.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

// An operator such as `::`, `->` or `...`: one punctuation tree per
// character, in source order, each with its own span and spacing.
struct OpToken {
  std::vector<TokenTree> puncts;

  Span span() const {
    return puncts.empty() ? Span::call_site() : puncts.front().span();
  }
  void to_tokens(TokenBuilder& out) const {
    for (const TokenTree& p : puncts) out.append(p);
  }
};

// `a, b, c` or `A + B +`: the items and the separators that follow them.
// `separators[i]` is the separator written after `items[i]`; there is one
// separator fewer than items, or as many when the list ends with one.
// The item type may be incomplete where the list is declared.
template <typename T, typename Sep = TokenTree>
struct Punctuated {
  std::vector<T> items;
  std::vector<Sep> separators;

  bool empty() const { return items.empty(); }
  size_t size() const { return items.size(); }
  bool trailing() const {
    return !items.empty() && separators.size() == items.size();
  }
  const T& operator[](size_t i) const { return items[i]; }
  T& operator[](size_t i) { return items[i]; }

  void push(T item) { items.push_back(std::move(item)); }
  void push_separator(Sep sep) { separators.push_back(std::move(sep)); }

  void to_tokens(TokenBuilder& out) const {
    for (size_t i = 0; i < items.size(); ++i) {
      out.append(items[i]);
      if (i < separators.size()) out.append(separators[i]);
    }
  }
};

}  // namespace kalmo::syntax
