/*
 * Turns token trees into the byte form exchanged with the compiler and back. Decoding handles one
 * level at a time through a bounds-checked cursor: a group becomes a tree whose contents are read
 * later through the source, and the answer for the ends of a level is a total placed before such a
 * level. Encoding appends to one growing buffer, either a whole stream with nested groups or a
 * single level. A tree's origin links the two directions, since a decoded tree carries its id as
 * origin and a nonzero origin is written back as a reference.
 */
#include "bridge/wire_format.h"

#include <cstddef>
#include <cstring>

namespace kalmo::wire {

namespace {

// Keeps pos_ at or below size_, so size_ - pos_ cannot wrap. Lengths are compared with that
// remainder rather than added to pos_, where a huge length could overflow.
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
  // The result is a view into the input buffer, not a copy. On failure the length may already be
  // consumed, so a caller has to give up on the buffer.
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

// Appends to a buffer whose size is tracked here, so that each byte written
// is a store and a bounds test: this runs for every output token, in a core
// built without inlining of the standard library's containers.
class Writer {
 public:
  // A typical expansion's output fits, so the buffer seldom grows.
  explicit Writer(size_t capacity = 2048) { out_.resize(capacity); }

  void u8(uint8_t v) { *claim(1) = v; }
  void u32(uint32_t v) {
    uint8_t* p = claim(4);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
  }
  void text(Str v) {
    u32(static_cast<uint32_t>(v.size()));
    if (!v.empty()) std::memcpy(claim(v.size()), v.data(), v.size());
  }
  void tag(Tag t) { u8(static_cast<uint8_t>(t)); }
  // The size of out_ is the room available and size_ the bytes written, so the unused end must be
  // cut off first.
  Vec<uint8_t> take() {
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
  }

 private:
  // The next `n` bytes of the buffer, which grows as needed.
  uint8_t* claim(size_t n) {
    // Adding n makes one growth enough for any request: with 2040 of 2048 bytes used, a claim of
    // 20 resizes to 4116. Growth may move the buffer, so a returned pointer holds only until the
    // next claim.
    if (out_.size() - size_ < n) out_.resize(2 * out_.size() + n);
    uint8_t* p = out_.data() + size_;
    size_ += n;
    return p;
  }

  Vec<uint8_t> out_;
  size_t size_ = 0;
};

bool valid_punct(uint8_t ch) {
  // strchr also matches the terminating zero, so a zero byte has to be excluded first.
  return ch != 0 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", ch) != nullptr;
}

// Writes a group's opening only; encode_output adds the contents and the closing tag, while
// encode_level leaves them out.
void write_leaf(Writer& w, const TokenTree& tree, uint32_t id) {
  switch (tree.kind()) {
    case TokenKind::Ident:
      w.tag(Tag::Ident);
      w.u32(id);
      w.u8(tree.is_raw());
      w.text(tree.text());
      break;
    case TokenKind::Punct:
      w.tag(Tag::Punct);
      w.u32(id);
      w.u8(static_cast<uint8_t>(tree.punct_char()));
      w.u8(tree.spacing() == Spacing::Joint);
      break;
    case TokenKind::Literal:
      w.tag(Tag::Literal);
      w.u32(id);
      w.text(tree.text());
      break;
    case TokenKind::Group:
      w.tag(Tag::Group);
      w.u32(id);
      w.u8(static_cast<uint8_t>(tree.delimiter()));
      break;
  }
}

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
  // From here on a failure leaves the trees decoded so far in the output, so callers must go by
  // the return value.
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
        if (!r.u8(raw) || !r.text(text) || text.empty()) {
          error = "malformed identifier in token buffer";
          return false;
        }
        out.push_back(TokenTree::ident(text, span, raw != 0).with_origin(id));
        break;
      }
      case Tag::Punct: {
        uint8_t ch, joint;
        if (!r.u8(ch) || !r.u8(joint) || !valid_punct(ch)) {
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
        if (!r.text(text) || text.empty()) {
          error = "malformed literal in token buffer";
          return false;
        }
        out.push_back(TokenTree::literal(text, span).with_origin(id));
        break;
      }
      case Tag::Group: {
        uint8_t delim;
        // Id 0 is refused for groups because the source finds the contents by id, and an origin of
        // 0 marks a tree without a counterpart in the input.
        if (!r.u8(delim) || delim > static_cast<uint8_t>(Delimiter::None) ||
            id == 0) {
          error = "malformed group in token buffer";
          return false;
        }
        // Without a source the group is simply empty.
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

Vec<uint8_t> encode_output(const TokenStream& stream) {
  Writer w;
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };
  // An explicit stack replaces recursion, so deep nesting uses heap memory instead of the call
  // stack. For a newly built `f(x)` the output is Ident, Group, Ident, GroupClose.
  Vec<Frame> stack{{&stream, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.stream->size()) {
      stack.pop_back();
      // The outermost stream has no delimiters, so finishing it writes no closing tag.
      if (!stack.empty()) w.tag(Tag::GroupClose);
      continue;
    }
    const TokenTree& tree = (*top.stream)[top.next++];
    // An input tree takes five bytes whatever its size, and the contents of a group handed back
    // this way are not visited.
    if (tree.origin() != 0) {
      w.tag(Tag::Reference);
      w.u32(tree.origin());
      continue;
    }
    write_leaf(w, tree, tree.span().id());
    // The push may move the frames and invalidate `top`, which is why `next` was advanced before
    // this point.
    if (tree.is_group()) stack.push_back({&tree.stream(), 0});
  }
  return w.take();
}

Vec<uint8_t> encode_level(const TokenStream& stream) {
  Writer w(4 + stream.size() * 16);
  w.u32(static_cast<uint32_t>(stream.size()));
  for (const TokenTree& tree : stream) write_leaf(w, tree, tree.span().id());
  return w.take();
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
  // Head wins where the two windows overlap: with 3 trees in all and 2 asked for at each end,
  // first is 2 and last is 1, so no tree is expected twice.
  const size_t first = head < total ? head : total;
  const size_t last = tail < total - first ? tail : total - first;
  if (trees.size() != first + last) {
    error = "the compiler sent the wrong number of trees";
    return false;
  }
  const auto split = trees.begin() + static_cast<std::ptrdiff_t>(first);
  out.size = total;
  // The tail must be copied out before truncate drops those trees.
  out.tail.assign(split, trees.end());
  trees.truncate(first);
  out.head = std::move(trees);
  return true;
}

// The level keeps its own count after the total: 4 trees sent from a level of 10 start with 10,
// then 4.
Vec<uint8_t> frame_ends(uint32_t total, const Vec<uint8_t>& level) {
  Vec<uint8_t> out;
  out.reserve(4 + level.size());
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(total >> (8 * i)));
  out.insert(out.end(), level.begin(), level.end());
  return out;
}

}  // namespace kalmo::wire
