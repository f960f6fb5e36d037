/*
 * Builds text in buffers from the current thread's arena: appending and prepending share one
 * growth step, while concat measures its pieces first and allocates once.
 */
#include "tokens/text.h"

#include <cstring>

#include "tokens/token_arena.h"

namespace kalmo {

// The old buffer stays in the arena, so earlier views of it remain readable. An empty text that
// needs 40 bytes gets 40, not 32.
void Text::grow(std::size_t more) {
  std::size_t capacity = capacity_ < 32 ? 32 : 2 * capacity_;
  if (capacity < size_ + more) capacity = size_ + more;
  char* data = static_cast<char*>(current_arena().allocate(capacity));
  if (size_ != 0) std::memcpy(data, data_, size_);
  data_ = data;
  capacity_ = capacity;
}

Text& Text::append(Str text) {
  if (capacity_ - size_ < text.size()) grow(text.size());
  if (!text.empty()) std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
  return *this;
}

void Text::append_decimal(unsigned long long value) {
  // Enough for the largest 64-bit value, 18446744073709551615; digits come out lowest first and
  // are appended backwards.
  char digits[20];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *this += digits[--n];
}

void Text::prepend(Str text) {
  if (capacity_ - size_ < text.size()) grow(text.size());
  // The two ranges can overlap, hence memmove.
  if (size_ != 0) std::memmove(data_ + text.size(), data_, size_);
  if (!text.empty()) std::memcpy(data_, text.data(), text.size());
  size_ += text.size();
}

Str concat(std::initializer_list<Str> pieces) {
  std::size_t size = 0;
  for (Str piece : pieces) size += piece.size();
  char* data = static_cast<char*>(current_arena().allocate(size));
  std::size_t at = 0;
  for (Str piece : pieces) {
    if (!piece.empty()) std::memcpy(data + at, piece.data(), piece.size());
    at += piece.size();
  }
  return {data, size};
}

}  // namespace kalmo
