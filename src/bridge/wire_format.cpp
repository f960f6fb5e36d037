#include "bridge/wire_format.h"

#include <cstddef>
#include <cstring>

#include "bridge/ident_check.h"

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

// Appends to a buffer whose size is tracked here: each token claims its
// bytes once and stores them, since this runs for every output token.
class Writer {
 public:
  // A typical expansion's output fits, so the buffer seldom grows.
  explicit Writer(size_t capacity = 2048) { out_.resize(capacity); }

  // The next `n` bytes of the buffer, which grows as needed.
  uint8_t* claim(size_t n) {
    if (out_.size() - size_ < n) out_.resize(2 * out_.size() + n);
    uint8_t* p = out_.data() + size_;
    size_ += n;
    return p;
  }
  Vec<uint8_t> take() {
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
  }

 private:
  Vec<uint8_t> out_;
  size_t size_ = 0;
};

uint8_t* put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
  return p + 4;
}

// Writes a tag, a span and `extra` fixed bytes, then `text` with its length
// when it is not null; returns where the fixed bytes go.
uint8_t* put_token(Writer& w, Tag tag, uint32_t span, size_t extra,
                   const Str* text = nullptr) {
  const size_t text_size = text ? 4 + text->size() : 0;
  uint8_t* p = w.claim(5 + extra + text_size);
  p[0] = static_cast<uint8_t>(tag);
  uint8_t* fixed = put_u32(p + 1, span);
  if (text) {
    uint8_t* q = put_u32(fixed + extra, static_cast<uint32_t>(text->size()));
    if (!text->empty()) std::memcpy(q, text->data(), text->size());
  }
  return fixed;
}

bool valid_punct(uint8_t ch) {
  return ch != 0 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", ch) != nullptr;
}

// Writes a tree that is not a reference. The compiler would refuse a token
// that is not well formed, so each one is checked here before it goes out.
void write_tree(Writer& w, const TokenTree& tree) {
  const uint32_t span = tree.span().id();
  switch (tree.kind()) {
    case TokenKind::Ident: {
      const Str text = tree.text();
      if (!compiler_takes_ident(text, tree.is_raw())) {
        throw MalformedOutput("malformed output (invalid identifier)");
      }
      *put_token(w, Tag::Ident, span, 1, &text) = tree.is_raw();
      break;
    }
    case TokenKind::Punct: {
      const auto ch = static_cast<uint8_t>(tree.punct_char());
      if (!valid_punct(ch)) {
        throw MalformedOutput("malformed output (invalid punctuation)");
      }
      uint8_t* p = put_token(w, Tag::Punct, span, 2);
      p[0] = ch;
      p[1] = tree.spacing() == Spacing::Joint;
      break;
    }
    case TokenKind::Literal: {
      const Str text = tree.text();
      if (text.empty()) {
        throw MalformedOutput("malformed output (invalid literal)");
      }
      put_token(w, Tag::Literal, span, 0, &text);
      break;
    }
    case TokenKind::Group:
      *put_token(w, Tag::Group, span, 1) =
          static_cast<uint8_t>(tree.delimiter());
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

Vec<uint8_t> encode_output(const TokenStream& stream) {
  Writer w;
  struct Frame {
    const TokenStream* stream;
    size_t next;
  };
  Vec<Frame> stack{{&stream, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.stream->size()) {
      stack.pop_back();
      if (!stack.empty()) *w.claim(1) = static_cast<uint8_t>(Tag::GroupClose);
      continue;
    }
    const TokenTree& tree = (*top.stream)[top.next++];
    if (tree.origin() != 0) {
      uint8_t* p = w.claim(5);
      p[0] = static_cast<uint8_t>(Tag::Reference);
      put_u32(p + 1, tree.origin());
      continue;
    }
    write_tree(w, tree);
    if (tree.is_group()) stack.push_back({&tree.stream(), 0});
  }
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
