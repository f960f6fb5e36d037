#include "tokens/vec.h"

#include <cstring>

namespace kalmo::vec_detail {

void* grow(void* data, size_t size, size_t& capacity, size_t need, size_t elem,
           Relocate relocate) {
  size_t next = capacity < 4 ? 4 : 2 * capacity;
  if (next < need) next = need;
  // Through `operator new`, as the standard containers do, so that running
  // out of memory throws std::bad_alloc here as everywhere else.
  void* fresh = ::operator new(next* elem);
  if (size != 0) {
    if (relocate == nullptr) {
      std::memcpy(fresh, data, size * elem);
    } else {
      relocate(fresh, data, size);
    }
  }
  release(data);
  capacity = next;
  return fresh;
}

void release(void* data) {
  if (data != nullptr) ::operator delete(data);
}

}  // namespace kalmo::vec_detail
