#pragma once

// The binary form in which token streams cross between the compiler and the
// core.
//
// Both directions are written in u32 words of the machine's byte order
// (the compiler side runs in the same process), then text bytes (UTF-8).
//
// Towards the core, one level of a stream at a time:
//   u32 tree count N,
//   N entries of three words: `tag | byte << 8 | flag << 16`, id, length
//     Ident:   id, raw flag, length of its text (without `r#`)
//     Punct:   id, character and joint flag
//     Literal: id, length of its source text
//     Group:   id, delimiter (contents follow on request)
//   then the texts of the identifiers and literals in the order of the trees.
//   The id numbers the tree on the compiler's side (from 1); it is both the
//   tree's span and its origin. Asked for the ends of a group only, the
//   compiler answers a u32 with the size of the whole level, then a level
//   of just those trees as an outline: identifiers and literals without
//   their texts (length 0, no raw flag), which the core reads only for
//   their kind and span.
//
// Towards the compiler, the whole output one level at a time, innermost
// first, which the compiler side reads in place:
//   u32 entry count E, u32 text count T,
//   E entries of three words: `tag | byte << 8 | flag << 16`, id, text
//     Ident:      span, raw flag, text index
//     Punct:      span, character and joint flag
//     Literal:    span, plain flag, text index; a plain literal is a string
//                 whose characters all stand for themselves (printable
//                 ASCII but `\`, `"` and `'`), and its text is its value
//     Group:      span, delimiter, empty flag; the contents of a group
//                 that is not empty are a level written before it
//     Level:      id 0, the number N of trees of a group's level, whose N
//                 entries follow
//     Reference:  id of an input tree handed back unchanged
//   Every level but the top one is a Level entry and its trees; the top
//   level is the entries after the last of them. A level comes after the
//   levels of all its groups, and those come last group first, so that
//   the compiler side, stacking each finished level, finds the contents of
//   a level's groups on top of its stack, the first group's topmost.
//   T + 1 words: the offset of each text in the text bytes, and their end,
//   then the text bytes (UTF-8).
//   A span is an input tree's id, whose span it borrows, or 0 for call_site.
//   Each text is written once: every identifier with the same text and raw
//   flag, and every literal with the same text, is one text, so that the
//   compiler side makes such a token once and copies it. Texts are
//   numbered in the order of their first use in the entries, so the first
//   use of a text names the text after the highest before it. The first
//   use of a text used again carries the keep flag (1 << 17), and the
//   compiler side keeps its token; a later use carries the copy flag
//   (1 << 18) and, instead of the text index, the number of the kept
//   token, kept tokens numbered in the order they are kept.

#include <cstdint>
#include <exception>

#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::wire {

// The number of words in an entry, in both directions.
constexpr size_t kEntryWords = 3;

// In the first word of an output identifier or literal: the first use of a
// text used again, and a later use.
constexpr uint32_t kKeepFlag = 1u << 17;
constexpr uint32_t kCopyFlag = 1u << 18;
// In the first word of an output group: it has no contents, and so no
// level.
constexpr uint32_t kEmptyFlag = 1u << 16;

enum class Tag : uint8_t {
  Ident = 0,
  Punct = 1,
  Literal = 2,
  Group = 3,
  Level = 4,
  Reference = 5,
};

// Decodes one level. Groups get lazy contents read through `source`. On a
// malformed buffer returns false and describes the fault in `error`.
bool decode_level(const uint8_t* data, size_t size, LazyTreeSource* source,
                  Vec<TokenTree>& out, const char*& error);

// A token of the output that the compiler would refuse: an identifier it
// does not take, a character that is no punctuation, an empty literal.
class MalformedOutput : public std::exception {
 public:
  explicit MalformedOutput(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

// Encodes a whole stream without recursion; unchanged input trees become
// references. Throws MalformedOutput on a token the compiler would refuse,
// so that the compiler side builds every token it is sent.
Vec<uint8_t> encode_output(const TokenStream& stream);

// Decodes the compiler's answer to a request for the first `head` and last
// `tail` trees of a level, an outline: its identifiers and literals have
// empty texts. Groups get lazy contents read through `source`.
// On a malformed answer, or one with the wrong number of trees, returns
// false and describes the fault in `error`.
bool decode_ends(const uint8_t* data, size_t size, size_t head, size_t tail,
                 LazyTreeSource* source, StreamEnds& out, const char*& error);

}  // namespace kalmo::wire
