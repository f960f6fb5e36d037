/*
 * Turns buffers written by the compiler side into token trees, one level at a time. A level is a
 * count, that many fixed-size entries, then the texts of those entries back to back. The contents
 * of a group are not in the buffer: its tree gets a lazy stream that asks the source by the
 * group's id. Partial levels go through the same decoder, without texts. A fault sets `error` and
 * returns false.
 */
#include "bridge/wire_format.h"

#include <cstddef>
#include <cstring>

#include "bridge/token_check.h"

namespace kalmo::wire {

namespace {

// The u32 word at `index` of a buffer the compiler side wrote, which need
// not be aligned. Read three times for each tree, so inlined.
[[gnu::always_inline]] inline uint32_t word_at(const uint8_t* data,
                                               size_t index) {
  uint32_t v;
  std::memcpy(&v, data + 4 * index, 4);
  return v;
}

// Takes the text of `length` bytes at `text_at` of the `size` bytes at
// `data`, which must be there, not empty and UTF-8, and moves past it.
[[gnu::always_inline]] inline bool take_text(const uint8_t* data, size_t size,
                                             size_t& text_at, uint32_t length,
                                             Str& text) {
  // Compares with the bytes left; the subtraction cannot wrap, as `text_at` never passes `size`.
  if (length == 0 || size - text_at < length) return false;
  text = Str(reinterpret_cast<const char*>(data + text_at), length);
  text_at += length;
  return valid_utf8(text);
}

// Decodes one level; in an `outline`, identifiers and literals come
// without texts, and any text is a fault.
bool decode_trees(const uint8_t* data, size_t size, LazyTreeSource* source,
                  bool outline, Vec<TokenTree>& out, const char*& error) {
  if (size < 4) {
    error = "truncated token buffer";
    return false;
  }
  const uint32_t count = word_at(data, 0);
  // Dividing the space instead of multiplying the count avoids overflow, and bounds the reserve
  // below by the buffer's real size.
  if (count > (size - 4) / (4 * kEntryWords)) {
    error = "token count exceeds the buffer";
    return false;
  }
  // The texts follow the entries, in the order of their trees.
  size_t text_at = 4 + 4 * kEntryWords * count;
  // After a fault `out` may still hold the trees decoded before it.
  out.clear();
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 1 + kEntryWords * i;
    const uint32_t head = word_at(data, at);
    const uint32_t id = word_at(data, at + 1);
    const uint32_t length = word_at(data, at + 2);
    // The head word packs the tag in bits 0 to 7, this byte in 8 to 15 and the flag in bit 16:
    // 0x00010300 carries byte 3 with the flag set.
    const auto byte = static_cast<uint8_t>(head >> 8);
    const bool flag = (head >> 16 & 1) != 0;
    const Span span = Span::from_id(id);
    switch (static_cast<Tag>(head & 0xFF)) {
      case Tag::Ident: {
        Str text;
        if (outline ? length != 0 || flag
                    : !take_text(data, size, text_at, length, text)) {
          error = "malformed identifier in token buffer";
          return false;
        }
        // The id serves as span and as origin; encode_output writes a tree with a nonzero origin
        // as a bare reference.
        out.push_back(TokenTree::ident(text, span, flag).with_origin(id));
        break;
      }
      case Tag::Punct:
        if (!compiler_takes_punct(static_cast<char>(byte))) {
          error = "malformed punctuation in token buffer";
          return false;
        }
        out.push_back(TokenTree::punct(static_cast<char>(byte),
                                       flag ? Spacing::Joint : Spacing::Alone,
                                       span)
                          .with_origin(id));
        break;
      case Tag::Literal: {
        Str text;
        if (outline ? length != 0
                    : !take_text(data, size, text_at, length, text)) {
          error = "malformed literal in token buffer";
          return false;
        }
        out.push_back(TokenTree::literal(text, span).with_origin(id));
        break;
      }
      case Tag::Group: {
        // Id 0 is refused because an origin of 0 marks a tree that has none.
        if (byte > static_cast<uint8_t>(Delimiter::None) || id == 0) {
          error = "malformed group in token buffer";
          return false;
        }
        // The lazy stream keeps using `source`, which must therefore outlive it.
        TokenStream inner =
            source ? TokenStream::lazy(source, id) : TokenStream();
        out.push_back(TokenTree::group(static_cast<Delimiter>(byte),
                                       std::move(inner), span)
                          .with_origin(id));
        break;
      }
      default:
        error = "unknown tag in token buffer";
        return false;
    }
  }
  // The texts must fill the rest of the buffer exactly; an outline ends right after its entries.
  if (text_at != size) {
    error = "trailing bytes in token buffer";
    return false;
  }
  return true;
}

}  // namespace

bool decode_level(const uint8_t* data, size_t size, LazyTreeSource* source,
                  Vec<TokenTree>& out, const char*& error) {
  return decode_trees(data, size, source, false, out, error);
}

bool decode_ends(const uint8_t* data, size_t size, size_t head, size_t tail,
                 LazyTreeSource* source, StreamEnds& out, const char*& error) {
  if (size < 4) {
    error = "truncated token buffer";
    return false;
  }
  const uint32_t total = word_at(data, 0);
  Vec<TokenTree> trees;
  if (size > 4 &&
      !decode_trees(data + 4, size - 4, source, true, trees, error)) {
    return false;
  }
  // The tail gets only what the head leaves, so the two never overlap: with total 5, head 3 and
  // tail 4, they are 3 and 2 trees.
  const size_t first = head < total ? head : total;
  const size_t last = tail < total - first ? tail : total - first;
  if (trees.size() != first + last) {
    error = "the compiler sent the wrong number of trees";
    return false;
  }
  const auto split = trees.begin() + static_cast<std::ptrdiff_t>(first);
  out.size = total;
  // The tail is copied out before the truncation drops it from `trees`.
  out.tail.assign(split, trees.end());
  trees.truncate(first);
  out.head = std::move(trees);
  return true;
}

}  // namespace kalmo::wire
