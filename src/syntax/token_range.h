#pragma once

// TokenRange: what a recogniser read, kept as a range of the trees of the
// stream it was read from. Copying one copies a handle to the stream's
// shared storage and two positions; printing it gives back those trees,
// each with its own span and spacing.

#include <cstddef>
#include <cstdint>

#include "tokens/token_stream.h"

namespace kalmo {
class TokenBuilder;
}

namespace kalmo::syntax {

class TokenRange {
 public:
  TokenRange() = default;
  // Trees [begin, end) of `stream`.
  TokenRange(const TokenStream& stream, size_t begin, size_t end);

  bool empty() const { return begin_ == end_; }
  size_t size() const { return end_ - begin_; }
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;

  // The trees after the first `n`.
  TokenRange drop_front(size_t n) const;
  // All the trees of `stream`.
  static TokenRange whole(const TokenStream& stream);

  void to_tokens(TokenBuilder& out) const;
  TokenStream to_stream() const;

 private:
  TokenStream stream_;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
};

}  // namespace kalmo::syntax
