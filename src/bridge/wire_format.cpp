#include "bridge/wire_format.h"

#include <cstddef>
#include <cstring>

#include "bridge/token_check.h"

namespace kalmo::wire {

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool u8(uint8_t& v) {
    if (size_ - pos_ < 1) return false;
    v = data_[pos_++];
    return true;
  }
  bool u32(uint32_t& v) {
    if (size_ - pos_ < 4) return false;
    v = static_cast<uint32_t>(data_[pos_]) |
        static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
        static_cast<uint32_t>(data_[pos_ + 2]) << 16 |
        static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return true;
  }
  bool text(Str& v) {
    uint32_t len;
    if (!u32(len) || size_ - pos_ < len) return false;
    v = Str(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return true;
  }
  bool at_end() const { return pos_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

bool decode_level(const uint8_t* data, size_t size, LazyTreeSource* source,
                  Vec<TokenTree>& out, const char*& error) {
  Reader r(data, size);
  uint32_t count;
  if (!r.u32(count)) {
    error = "truncated token buffer";
    return false;
  }
  // Every tree takes at least six bytes, which bounds a bogus count.
  if (count > size / 6) {
    error = "token count exceeds the buffer";
    return false;
  }
  out.clear();
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t tag;
    uint32_t id;
    if (!r.u8(tag) || !r.u32(id)) {
      error = "truncated token buffer";
      return false;
    }
    Span span = Span::from_id(id);
    switch (static_cast<Tag>(tag)) {
      case Tag::Ident: {
        uint8_t raw;
        Str text;
        if (!r.u8(raw) || !r.text(text) || text.empty() || !valid_utf8(text)) {
          error = "malformed identifier in token buffer";
          return false;
        }
        out.push_back(TokenTree::ident(text, span, raw != 0).with_origin(id));
        break;
      }
      case Tag::Punct: {
        uint8_t ch, joint;
        if (!r.u8(ch) || !r.u8(joint) ||
            !compiler_takes_punct(static_cast<char>(ch))) {
          error = "malformed punctuation in token buffer";
          return false;
        }
        out.push_back(TokenTree::punct(static_cast<char>(ch),
                                       joint ? Spacing::Joint : Spacing::Alone,
                                       span)
                          .with_origin(id));
        break;
      }
      case Tag::Literal: {
        Str text;
        if (!r.text(text) || text.empty() || !valid_utf8(text)) {
          error = "malformed literal in token buffer";
          return false;
        }
        out.push_back(TokenTree::literal(text, span).with_origin(id));
        break;
      }
      case Tag::Group: {
        uint8_t delim;
        if (!r.u8(delim) || delim > static_cast<uint8_t>(Delimiter::None) ||
            id == 0) {
          error = "malformed group in token buffer";
          return false;
        }
        TokenStream inner =
            source ? TokenStream::lazy(source, id) : TokenStream();
        out.push_back(TokenTree::group(static_cast<Delimiter>(delim),
                                       std::move(inner), span)
                          .with_origin(id));
        break;
      }
      default:
        error = "unknown tag in token buffer";
        return false;
    }
  }
  if (!r.at_end()) {
    error = "trailing bytes in token buffer";
    return false;
  }
  return true;
}

bool decode_ends(const uint8_t* data, size_t size, size_t head, size_t tail,
                 LazyTreeSource* source, StreamEnds& out, const char*& error) {
  Reader r(data, size);
  uint32_t total;
  if (!r.u32(total)) {
    error = "truncated token buffer";
    return false;
  }
  Vec<TokenTree> trees;
  if (size > 4 && !decode_level(data + 4, size - 4, source, trees, error)) {
    return false;
  }
  const size_t first = head < total ? head : total;
  const size_t last = tail < total - first ? tail : total - first;
  if (trees.size() != first + last) {
    error = "the compiler sent the wrong number of trees";
    return false;
  }
  const auto split = trees.begin() + static_cast<std::ptrdiff_t>(first);
  out.size = total;
  out.tail.assign(split, trees.end());
  trees.truncate(first);
  out.head = std::move(trees);
  return true;
}

}  // namespace kalmo::wire
