#pragma once

// A growable list of trivially copyable values in the current token
// arena, for the lists that syntax nodes keep (a path's segments, a
// signature's parameters). It frees nothing and is itself trivially
// copyable, so the nodes that hold one are too.
//
// Copies share the values. A list appends in place only while it is the
// last to have appended to its block (the block records how much of it is
// used); any other list, a copy, moves to a block of its own first. So
// appending to a copy never writes over the original, or the reverse.

#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "tokens/token_arena.h"

namespace kalmo {

template <typename T>
class ArenaList {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(alignof(T) <= alignof(void*));

 public:
  void push_back(const T& value) {
    Block* block = this->block();
    if (block == nullptr || block->used != size_ || size_ == block->capacity) {
      block = grow(1);
    }
    std::memcpy(static_cast<void*>(data_ + size_), &value, sizeof(T));
    block->used = ++size_;
  }
  // Appends the `count` values at `values`.
  void append(const T* values, std::size_t count) {
    if (count == 0) return;
    Block* block = this->block();
    if (block == nullptr || block->used != size_ ||
        block->capacity - size_ < count) {
      block = grow(count);
    }
    std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
    size_ += count;
    block->used = size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size_ - 1]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  struct Block {
    std::size_t used;
    std::size_t capacity;
  };

  Block* block() const {
    return data_ == nullptr ? nullptr : reinterpret_cast<Block*>(data_) - 1;
  }

  // A block of its own with room for `more` values and then some, holding
  // this list's values.
  Block* grow(std::size_t more) {
    std::size_t capacity = size_ < 4 ? 4 : 2 * size_;
    if (capacity < size_ + more) capacity = size_ + more;
    auto* block = static_cast<Block*>(
        current_arena().allocate(sizeof(Block) + capacity * sizeof(T)));
    block->used = size_;
    block->capacity = capacity;
    T* data = reinterpret_cast<T*>(block + 1);
    if (size_ != 0) {
      std::memcpy(static_cast<void*>(data), data_, size_ * sizeof(T));
    }
    data_ = data;
    return block;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kalmo
