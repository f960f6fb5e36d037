/*
 * Keeps token trees as flat arrays in the current arena, behind a small header that a stream
 * points to. A null header is an empty stream, and a header with a source stands for trees not
 * read yet. The first call to trees() reads them, after which the stream works like one built from
 * an array. ends() asks the source for the outer trees and leaves the stream unread. The arrays
 * are not freed here, so a stream is usable only while its arena lives.
 */
#include "tokens/token_stream.h"

#include <cstring>
#include <new>

#include "tokens/token_arena.h"

namespace kalmo {

namespace detail {

// A stream's trees in the arena; until they are read, where to read them.
struct StreamData {
  const TokenTree* trees = nullptr;
  size_t size = 0;
  LazyTreeSource* source = nullptr;
  uint32_t origin = 0;

  // With a count of 0 the arena's copy() returns null, so `trees` is null and `size` 0.
  void set(const TokenTree* first, size_t count) {
    trees = static_cast<const TokenTree*>(
        current_arena().copy(first, count * sizeof(TokenTree)));
    size = count;
  }

  // Reads the trees from the source, once.
  void load() {
    LazyTreeSource* s = source;
    // A null source is what marks the stream as loaded. Clearing it before the call means the
    // source is not asked again, even if the call comes back to this stream.
    source = nullptr;
    Vec<TokenTree> loaded = s->load_children(origin);
    set(loaded.data(), loaded.size());
  }
};

}  // namespace detail

namespace {

detail::StreamData* new_stream_data() {
  void* memory = current_arena().allocate(sizeof(detail::StreamData));
  return new (memory) detail::StreamData();
}

// Clamps both counts so that no tree lands in both ends. With 4 trees, a head of 2 and a tail of
// 3, `rest` is 2 and the tail shrinks to 2, so joined() gives the 4 trees once each.
StreamEnds slice_ends(TreeList trees, size_t head, size_t tail) {
  StreamEnds ends;
  ends.size = trees.size();
  const size_t first = head < trees.size() ? head : trees.size();
  const size_t rest = trees.size() - first;
  const size_t last = tail < rest ? tail : rest;
  ends.head.assign(trees.begin(), trees.begin() + first);
  ends.tail.assign(trees.end() - last, trees.end());
  return ends;
}

}  // namespace

TokenStream::TokenStream(const Vec<TokenTree>& trees)
    : TokenStream(trees.data(), trees.size()) {}

TokenStream::TokenStream(const TokenTree* trees, size_t count) {
  if (count == 0) return;
  // The header and a copy of the trees in one allocation. The header's
  // size is a multiple of the trees' alignment, so they follow it.
  static_assert(sizeof(detail::StreamData) % alignof(TokenTree) == 0);
  char* memory = static_cast<char*>(current_arena().allocate(
      sizeof(detail::StreamData) + count * sizeof(TokenTree)));
  auto* copy =
      reinterpret_cast<TokenTree*>(memory + sizeof(detail::StreamData));
  std::memcpy(static_cast<void*>(copy), trees, count * sizeof(TokenTree));
  data_ = new (memory) detail::StreamData();
  data_->trees = copy;
  data_->size = count;
}

TokenStream::TokenStream(const TokenTree& tree) : TokenStream(&tree, 1) {}

// Shares the trees instead of copying them: slice(1, 3) of 5 trees points at the second one with a
// size of 2. `end` must not exceed the stream's size, which is not checked. An empty range returns
// before a lazy stream is read.
TokenStream TokenStream::slice(size_t begin, size_t end) const {
  TokenStream part;
  if (begin >= end) return part;
  TreeList all = trees();
  if (begin == 0 && end == all.size()) return *this;
  part.data_ = new_stream_data();
  part.data_->trees = all.begin() + begin;
  part.data_->size = end - begin;
  return part;
}

// Keeps the pointer as it is, so the array must outlive the stream and stay unchanged.
TokenStream TokenStream::adopt(const TokenTree* trees, size_t count) {
  TokenStream stream;
  if (count == 0) return stream;
  stream.data_ = new_stream_data();
  stream.data_->trees = trees;
  stream.data_->size = count;
  return stream;
}

// Nothing is read here; `source` must stay alive until the trees are first read.
TokenStream TokenStream::lazy(LazyTreeSource* source, uint32_t origin) {
  TokenStream stream;
  stream.data_ = new_stream_data();
  stream.data_->source = source;
  stream.data_->origin = origin;
  return stream;
}

TreeList TokenStream::trees() const {
  if (data_ == nullptr) return {};
  if (data_->source != nullptr) data_->load();
  return {data_->trees, data_->size};
}

bool TokenStream::is_loaded() const { return !data_ || !data_->source; }

// On an unread stream each call goes to the source again.
StreamEnds TokenStream::ends(size_t head, size_t tail) const {
  if (is_loaded()) return slice_ends(trees(), head, tail);
  // Not kept as the contents even when they are all of them: an outline
  // may lack texts.
  return data_->source->load_ends(data_->origin, head, tail);
}

Vec<TokenTree> StreamEnds::joined() const {
  Vec<TokenTree> trees;
  trees.reserve(head.size() + tail.size());
  trees.insert(trees.end(), head.begin(), head.end());
  trees.insert(trees.end(), tail.begin(), tail.end());
  return trees;
}

// Reads all the children and copies out the two ends, since `trees` is gone on return.
StreamEnds LazyTreeSource::load_ends(uint32_t origin, size_t head,
                                     size_t tail) {
  Vec<TokenTree> trees = load_children(origin);
  return slice_ends(TreeList(trees.data(), trees.size()), head, tail);
}

// `text` comes without its `r#`, which `raw` records instead.
TokenTree TokenTree::ident(Str text, Span span, bool raw) {
  TokenTree tree;
  tree.kind_ = TokenKind::Ident;
  tree.text_ = copy_to_arena(text);
  tree.span_ = span;
  tree.raw_ = raw;
  return tree;
}

TokenTree TokenTree::punct(char ch, Spacing spacing, Span span) {
  TokenTree tree;
  tree.kind_ = TokenKind::Punct;
  tree.punct_ = ch;
  tree.spacing_ = spacing;
  tree.span_ = span;
  return tree;
}

TokenTree TokenTree::literal(Str text, Span span) {
  return static_literal(copy_to_arena(text), span);
}

// Does not copy `text`, which must outlive the tree; literal() copies it to the arena first.
TokenTree TokenTree::static_literal(Str text, Span span, bool plain) {
  TokenTree tree;
  tree.kind_ = TokenKind::Literal;
  tree.text_ = text;
  tree.span_ = span;
  tree.known_ = plain;
  return tree;
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  TokenTree tree;
  tree.kind_ = TokenKind::Group;
  tree.delimiter_ = delimiter;
  tree.stream_ = std::move(stream);
  tree.span_ = span;
  return tree;
}

TokenStream concat(std::initializer_list<TokenStream> parts) {
  Vec<TokenTree> trees;
  // Summed first so that the inserts below never reallocate: parts of 2 and 3 trees reserve 5.
  size_t total = 0;
  for (const TokenStream& part : parts) total += part.size();
  trees.reserve(total);
  for (const TokenStream& part : parts) {
    trees.insert(trees.end(), part.begin(), part.end());
  }
  return TokenStream(std::move(trees));
}

}  // namespace kalmo
