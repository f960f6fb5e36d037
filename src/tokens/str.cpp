/*
 * Searches a view by plain left-to-right scans that give an offset from its start, or npos, also
 * when pos lies past the end.
 */
#include "tokens/str.h"

namespace kalmo {

std::size_t Str::find(char ch, std::size_t pos) const {
  for (std::size_t i = pos; i < size_; ++i) {
    if (data_[i] == ch) return i;
  }
  return npos;
}

std::size_t Str::find(Str text, std::size_t pos) const {
  if (text.size_ > size_) return npos;
  // An empty text matches at once at pos, if pos is at most the size.
  for (std::size_t i = pos; i + text.size_ <= size_; ++i) {
    if (compare_chars(data_ + i, text.data_, text.size_) == 0) return i;
  }
  return npos;
}

std::size_t Str::find_first_not_of(Str set, std::size_t pos) const {
  for (std::size_t i = pos; i < size_; ++i) {
    if (set.find(data_[i]) == npos) return i;
  }
  return npos;
}

}  // namespace kalmo
