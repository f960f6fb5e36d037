#pragma once

// The binary form in which token streams cross between the compiler and the
// core. All integers are little-endian.
//
// Towards the core, one level of a stream at a time:
//   u32 count, then per tree a tag byte and
//     Ident:   u32 id, u8 raw, u32 length, UTF-8 text (without `r#`)
//     Punct:   u32 id, u8 character, u8 joint
//     Literal: u32 id, u32 length, source text
//     Group:   u32 id, u8 delimiter (contents follow on request)
//   The id numbers the tree on the compiler's side (from 1); it is both the
//   tree's span and its origin. Asked for the ends of a group only, the
//   compiler answers a u32 with the size of the whole level, then a level
//   of just those trees.
//
// Towards the compiler, the whole output in prefix order:
//     Ident:      u32 span, u8 raw, u32 length, text
//     Punct:      u32 span, u8 character, u8 joint
//     Literal:    u32 span, u32 length, source text
//     GroupOpen:  u32 span, u8 delimiter
//     GroupClose
//     Reference:  u32 id    an input tree handed back unchanged
//   A span is an input tree's id, whose span it borrows, or 0 for call_site.

#include <cstdint>

#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::wire {

enum class Tag : uint8_t {
  Ident = 0,
  Punct = 1,
  Literal = 2,
  Group = 3,
  GroupClose = 4,
  Reference = 5,
};

// Decodes one level. Groups get lazy contents read through `source`. On a
// malformed buffer returns false and describes the fault in `error`.
bool decode_level(const uint8_t* data, size_t size, LazyTreeSource* source,
                  Vec<TokenTree>& out, const char*& error);

// Encodes a whole stream without recursion; unchanged input trees become
// references.
Vec<uint8_t> encode_output(const TokenStream& stream);

// The compiler's answer to a request for the ends of a level: the number
// of trees in the whole level, then `level`, an encoded level of the ends.
Vec<uint8_t> frame_ends(uint32_t total, const Vec<uint8_t>& level);

// Decodes the compiler's answer to a request for the first `head` and last
// `tail` trees of a level. Groups get lazy contents read through `source`.
// On a malformed answer, or one with the wrong number of trees, returns
// false and describes the fault in `error`.
bool decode_ends(const uint8_t* data, size_t size, size_t head, size_t tail,
                 LazyTreeSource* source, StreamEnds& out, const char*& error);

// Encodes one level in the compiler's format, with ids taken from spans;
// used to feed the core from tests, tools and fuzzers as the compiler would.
Vec<uint8_t> encode_level(const TokenStream& stream);

}  // namespace kalmo::wire
