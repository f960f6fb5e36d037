#pragma once

// The memory that token trees live in. Text and streams are allocated from
// the current thread's arena and never freed one by one: a macro call runs
// inside an `ArenaScope`, and everything it made goes when the call ends.
// This keeps token trees trivially copyable, like the handles they are.

#include <cstddef>

#include "tokens/str.h"

namespace kalmo {

class TokenArena {
 public:
  TokenArena() = default;
  TokenArena(const TokenArena&) = delete;
  TokenArena& operator=(const TokenArena&) = delete;
  ~TokenArena();

  // `bytes` of storage aligned for any token type; throws std::bad_alloc.
  void* allocate(std::size_t bytes) {
    bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<std::size_t>(end_ - next_) < bytes) grow(bytes);
    void* out = next_;
    next_ += bytes;
    return out;
  }

  // A copy of the `bytes` at `data` (nothing when there are none).
  void* copy(const void* data, std::size_t bytes);

  // Bytes taken from the system so far.
  std::size_t reserved() const { return reserved_; }

 private:
  static constexpr std::size_t kAlign = alignof(void*);
  struct Chunk;

  void grow(std::size_t bytes);

  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t reserved_ = 0;
};

// The arena that new token trees on this thread go to: the innermost
// scope's, or outside any scope one that lives as long as the thread.
TokenArena& current_arena();

// Makes `arena` (by default a fresh one, freed with the scope) the current
// arena of this thread until the scope ends.
class ArenaScope {
 public:
  ArenaScope();
  explicit ArenaScope(TokenArena& arena);
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
  ~ArenaScope();

 private:
  TokenArena own_;
  TokenArena* previous_;
};

// A copy of `text` in the current arena, so that nothing need own it.
Str copy_to_arena(Str text);

}  // namespace kalmo
