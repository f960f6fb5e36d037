#pragma once

// Text built in the current token arena, for messages and decoded values:
// like a token tree's text, it lives as long as the arena and nothing
// owns it, so a function that builds some has nothing to destroy.

#include <cstddef>
#include <initializer_list>

#include "tokens/str.h"

namespace kalmo {

class Text {
 public:
  Text() = default;
  explicit Text(Str text) { append(text); }
  // A moved-from text is empty: two texts never share a buffer that both
  // would append to.
  Text(Text&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  Text& append(Str text);
  Text& operator+=(Str text) { return append(text); }
  Text& operator+=(char ch) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = ch;
    return *this;
  }
  // Appends `value` in base 10.
  void append_decimal(unsigned long long value);
  // Inserts `text` before the current contents.
  void prepend(Str text);

  Str view() const { return {data_, size_}; }
  operator Str() const { return view(); }  // NOLINT
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char back() const { return data_[size_ - 1]; }

 private:
  void grow(std::size_t more);

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The pieces one after the other, in the current arena.
Str concat(std::initializer_list<Str> pieces);

}  // namespace kalmo
