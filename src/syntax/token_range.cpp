/*
 * Holds positions into a shared stream, so narrowing a range moves only its start and the printed
 * trees are those originally read.
 */
#include "syntax/token_range.h"

#include <cassert>

#include "builder/token_builder.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

TokenRange::TokenRange(const TokenStream& stream, size_t begin, size_t end)
    : stream_(stream),
      begin_(static_cast<uint32_t>(begin)),
      end_(static_cast<uint32_t>(end)) {
  assert(begin <= end && end <= stream.size());
}

const TokenTree& TokenRange::operator[](size_t i) const {
  assert(i < size());
  return stream_.trees()[begin_ + i];
}

// An empty range gives null here and in `end()`, so a loop runs zero times without touching the
// stream.
const TokenTree* TokenRange::begin() const {
  return empty() ? nullptr : stream_.trees().data() + begin_;
}

const TokenTree* TokenRange::end() const {
  return empty() ? nullptr : stream_.trees().data() + end_;
}

TokenRange TokenRange::drop_front(size_t n) const {
  TokenRange rest = *this;
  // Clamps at the end: on [3, 7), 2 gives [5, 7) and 4 or more gives [7, 7).
  // `Signature::output_type` relies on this when there is no `->`.
  rest.begin_ = n < end_ - begin_ ? static_cast<uint32_t>(begin_ + n) : end_;
  return rest;
}

TokenRange TokenRange::whole(const TokenStream& stream) {
  return TokenRange(stream, 0, stream.size());
}

void TokenRange::to_tokens(TokenBuilder& out) const {
  for (const TokenTree& tree : *this) out.append(tree);
}

TokenStream TokenRange::to_stream() const {
  return stream_.slice(begin_, end_);
}

}  // namespace kalmo::syntax
