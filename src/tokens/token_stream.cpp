#include "tokens/token_stream.h"

#include <utility>

namespace kalmo {

namespace detail {

struct StreamData {
  std::vector<TokenTree> trees;
  // Set while the contents are still to be read from the source.
  LazyTreeSource* source = nullptr;
  uint32_t origin = 0;
  // The next node of the destructor's work list.
  std::shared_ptr<StreamData> next_to_free;

  StreamData() = default;
  explicit StreamData(std::vector<TokenTree> t) : trees(std::move(t)) {}
  StreamData(const StreamData&) = delete;
  StreamData& operator=(const StreamData&) = delete;

  // Nested groups would otherwise be freed recursively, one stack frame per
  // level: the outermost destructor frees the whole tree from a work list.
  // The list is threaded through the nodes themselves (`next_to_free`), so
  // freeing never allocates: a destructor that ran out of memory could only
  // terminate the compiler.
  ~StreamData() {
    thread_local std::shared_ptr<StreamData>* pending = nullptr;
    std::shared_ptr<StreamData> local;
    // Chosen at the first group to free: most streams hold none (leaves, or
    // groups still shared) and never touch the thread-local anchor, which
    // costs a call in a shared library.
    std::shared_ptr<StreamData>* list = nullptr;
    for (TokenTree& tree : trees) {
      if (!tree.is_group()) continue;
      auto& child = const_cast<TokenStream&>(tree.stream()).data_;
      // A shared child outlives this release: dropping one reference to it
      // frees nothing.
      if (!child || child.use_count() > 1) continue;
      if (list == nullptr) list = pending ? pending : &local;
      child->next_to_free = std::move(*list);
      *list = std::move(child);
    }
    if (list != &local) return;
    pending = &local;
    while (local) {
      std::shared_ptr<StreamData> next = std::move(local);
      local = std::move(next->next_to_free);
      next.reset();
    }
    pending = nullptr;
  }

  const std::vector<TokenTree>& get() {
    if (source) {
      LazyTreeSource* s = source;
      source = nullptr;
      trees = s->load_children(origin);
    }
    return trees;
  }
};

}  // namespace detail

namespace {

StreamEnds slice_ends(const std::vector<TokenTree>& trees, size_t head,
                      size_t tail) {
  StreamEnds ends;
  ends.size = trees.size();
  const size_t first = head < trees.size() ? head : trees.size();
  const size_t rest = trees.size() - first;
  const size_t last = tail < rest ? tail : rest;
  ends.head.assign(trees.begin(), trees.begin() + first);
  ends.tail.assign(trees.end() - last, trees.end());
  return ends;
}

const std::vector<TokenTree>& empty_trees() {
  static const std::vector<TokenTree> empty;
  return empty;
}
}  // namespace

TokenStream::TokenStream(std::vector<TokenTree> trees) {
  if (!trees.empty()) {
    data_ = std::make_shared<detail::StreamData>(std::move(trees));
  }
}

TokenStream::TokenStream(const TokenTree& tree)
    : TokenStream(std::vector<TokenTree>{tree}) {}

TokenStream TokenStream::lazy(LazyTreeSource* source, uint32_t origin) {
  TokenStream stream;
  stream.data_ = std::make_shared<detail::StreamData>();
  stream.data_->source = source;
  stream.data_->origin = origin;
  return stream;
}

const std::vector<TokenTree>& TokenStream::trees() const {
  return data_ ? data_->get() : empty_trees();
}

std::vector<TokenTree>::const_iterator TokenStream::begin() const {
  return trees().begin();
}

std::vector<TokenTree>::const_iterator TokenStream::end() const {
  return trees().end();
}

bool TokenStream::is_loaded() const { return !data_ || !data_->source; }

StreamEnds TokenStream::ends(size_t head, size_t tail) const {
  if (is_loaded()) return slice_ends(trees(), head, tail);
  StreamEnds ends = data_->source->load_ends(data_->origin, head, tail);
  if (ends.whole()) {
    // Everything came: keep it as the contents, in order.
    data_->source = nullptr;
    data_->trees = ends.joined();
  }
  return ends;
}

std::vector<TokenTree> StreamEnds::joined() const {
  std::vector<TokenTree> trees;
  trees.reserve(head.size() + tail.size());
  trees.insert(trees.end(), head.begin(), head.end());
  trees.insert(trees.end(), tail.begin(), tail.end());
  return trees;
}

StreamEnds LazyTreeSource::load_ends(uint32_t origin, size_t head,
                                     size_t tail) {
  return slice_ends(load_children(origin), head, tail);
}

TokenTree TokenTree::ident(std::string_view text, Span span, bool raw) {
  TokenTree tree;
  tree.kind_ = TokenKind::Ident;
  tree.text_ = text;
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

TokenTree TokenTree::literal(std::string_view text, Span span) {
  TokenTree tree;
  tree.kind_ = TokenKind::Literal;
  tree.text_ = text;
  tree.span_ = span;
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

TokenTree TokenTree::with_span(Span span) const& {
  return TokenTree(*this).with_span(span);
}

TokenTree TokenTree::with_span(Span span) && {
  span_ = span;
  origin_ = 0;
  return std::move(*this);
}

TokenTree TokenTree::with_spacing(Spacing spacing) const& {
  return TokenTree(*this).with_spacing(spacing);
}

TokenTree TokenTree::with_spacing(Spacing spacing) && {
  if (spacing != spacing_) origin_ = 0;
  spacing_ = spacing;
  return std::move(*this);
}

TokenTree TokenTree::with_origin(uint32_t origin) && {
  origin_ = origin;
  return std::move(*this);
}

TokenStream concat(std::initializer_list<TokenStream> parts) {
  std::vector<TokenTree> trees;
  size_t total = 0;
  for (const TokenStream& part : parts) total += part.size();
  trees.reserve(total);
  for (const TokenStream& part : parts) {
    trees.insert(trees.end(), part.begin(), part.end());
  }
  return TokenStream(std::move(trees));
}

}  // namespace kalmo
