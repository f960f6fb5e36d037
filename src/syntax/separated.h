#pragma once

// Separated<T>: a sequence of nodes with the separator token that followed
// each one (`a, b, c,` or `A | B`), so that printing gives back every comma
// or bar with its own span. The last element may or may not have one.

#include <optional>
#include <utility>
#include <vector>

#include "builder/token_builder.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

template <typename T>
struct Separated {
  struct Element {
    T value;
    std::optional<TokenTree> separator;
  };
  std::vector<Element> elements;

  size_t size() const { return elements.size(); }
  bool empty() const { return elements.empty(); }
  T& operator[](size_t i) { return elements[i].value; }
  const T& operator[](size_t i) const { return elements[i].value; }

  void push(T value) { elements.push_back(Element{std::move(value), {}}); }
  // Sets the separator after the last element.
  void push_separator(TokenTree separator) {
    elements.back().separator = std::move(separator);
  }
  bool trailing_separator() const {
    return !elements.empty() && elements.back().separator.has_value();
  }

  void to_tokens(TokenBuilder& out) const {
    for (const Element& element : elements) {
      element.value.to_tokens(out);
      if (element.separator) out.append(*element.separator);
    }
  }
};

}  // namespace kalmo::syntax
