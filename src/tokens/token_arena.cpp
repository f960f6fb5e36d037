#include "tokens/token_arena.h"

#include <cstring>
#include <new>

namespace kalmo {

namespace {

thread_local TokenArena* current = nullptr;

// The first chunk holds a small macro call's trees; later chunks double, up
// to a size past which the cost of asking the system no longer shows.
constexpr std::size_t kFirstChunk = std::size_t{16} << 10;
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

}  // namespace

struct TokenArena::Chunk {
  Chunk* previous;
};

TokenArena::~TokenArena() {
  while (chunks_ != nullptr) {
    Chunk* previous = chunks_->previous;
    ::operator delete(chunks_);
    chunks_ = previous;
  }
}

void TokenArena::grow(std::size_t bytes) {
  // Chunks match the total reserved so far: 16 KiB, 16, 32, 64, up to the cap.
  std::size_t size = reserved_ < kFirstChunk ? kFirstChunk : reserved_;
  if (size > kLargestChunk) size = kLargestChunk;
  // Rounded up so that the first allocation after the link is aligned.
  constexpr std::size_t header = (sizeof(Chunk) + kAlign - 1) & ~(kAlign - 1);
  // An oversized request gets a chunk that fits it, whatever the cap.
  if (size < bytes + header) size = bytes + header;
  char* memory = static_cast<char*>(::operator new(size));
  Chunk* chunk = reinterpret_cast<Chunk*>(memory);
  chunk->previous = chunks_;
  chunks_ = chunk;
  reserved_ += size;
  next_ = memory + header;
  end_ = memory + size;
}

void* TokenArena::copy(const void* data, std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* memory = allocate(bytes);
  std::memcpy(memory, data, bytes);
  return memory;
}

TokenArena& current_arena() {
  // Read once: each access to a thread-local of a shared library is a call.
  TokenArena* arena = current;
  if (arena == nullptr) {
    thread_local TokenArena thread_arena;
    arena = current = &thread_arena;
  }
  return *arena;
}

Str copy_to_arena(Str text) {
  return {
      static_cast<const char*>(current_arena().copy(text.data(), text.size())),
      text.size()};
}

ArenaScope::ArenaScope() : previous_(current) { current = &own_; }

ArenaScope::ArenaScope(TokenArena& arena) : previous_(current) {
  current = &arena;
}

ArenaScope::~ArenaScope() { current = previous_; }

}  // namespace kalmo
