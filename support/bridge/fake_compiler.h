#pragma once

// The compiler's side of the wire protocol, for tests, fuzzers and
// benchmarks: it numbers the trees it sends one level at a time as the Rust
// crate does, serves the contents of a group when the core asks for them
// (whole levels or their ends), records those requests, and reads the
// core's output back, refusing what the Rust crate would not build. A
// change to the protocol touches the bridge and this file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/wire_format.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::wire {

// Encodes one level in the compiler's format, with ids taken from spans;
// an `outline` without the texts of identifiers and literals, as the
// compiler sends the ends of a level.
Vec<uint8_t> encode_level(const TokenStream& stream, bool outline = false);

// The compiler's answer to a request for the ends of a level: the number
// of trees in the whole level, then `level`, an encoded level of the ends.
Vec<uint8_t> frame_ends(uint32_t total, const Vec<uint8_t>& level);

// One entry of an output buffer. `id` is the span of a token or a group,
// or the tree that a reference hands back; `byte` is the raw flag, the
// punctuation character or the delimiter; `text` is the text that the
// entry names, and `literal` a literal's source text (a plain string's
// text is only its value); `size` is the number of trees of a level.
struct OutputEntry {
  Tag tag = Tag::Level;
  uint32_t id = 0;
  uint8_t byte = 0;
  bool joint = false;
  // A group without contents, which has no level of its own.
  bool empty = false;
  Str text;
  std::string literal;
  uint32_t size = 0;
};

// Reads an output buffer entry by entry, checking its structure: a
// complete header, entries and text table, known tags, text indices in
// range and numbered in the order of their first use, copies of kept texts
// only, texts that are UTF-8 and not empty, valid delimiters, references to
// a tree (id 0 is none), levels within the entries and not inside one
// another, a finished level for each group but an empty one and a group
// for each level.
class OutputReader {
 public:
  explicit OutputReader(const Vec<uint8_t>& bytes) : bytes_(bytes) {}

  // The next entry; false at the end (then `error` is empty) or on a
  // malformed buffer (then `error` says what is wrong).
  bool next(OutputEntry& entry, std::string& error);

 private:
  bool fail(std::string& error, const std::string& what);
  uint32_t word(size_t index) const;
  bool read_header(std::string& error);

  const Vec<uint8_t>& bytes_;
  bool started_ = false;
  size_t entries_ = 0;
  size_t texts_ = 0;
  // The number of texts used so far, and the kept ones among them.
  size_t texts_used_ = 0;
  std::vector<uint32_t> kept_;
  size_t next_ = 0;
  // The entries left in the level being read, 0 between levels and in
  // the top level.
  size_t level_left_ = 0;
  bool in_top_ = false;
  // The levels read whose group has not come yet.
  size_t finished_ = 0;
};

// The trees of an output buffer in order, each group's contents between
// its delimiters, one word each: `ident@span` (`r#ident@span` when raw),
// `punct@span` (`~` after the character when joint), `literal@span`,
// `(@span` and `)` around a group's trees (`{`, `[`, `«` likewise),
// `ref:id`; or what is wrong with it.
std::string describe_output(const Vec<uint8_t>& bytes);

// Whether `bytes` is a well-formed output buffer (see OutputReader).
bool well_formed_output(const Vec<uint8_t>& bytes, std::string& error);

}  // namespace kalmo::wire

namespace kalmo {

class FakeCompiler : public LazyTreeSource {
 public:
  // Numbers the top level of `stream` from the next free id and encodes it;
  // groups go out as a delimiter only; an `outline` without texts.
  Vec<uint8_t> send(const TokenStream& stream, bool outline = false);

  // The tree sent under `id`, as the caller made it.
  const TokenTree& sent(uint32_t id) const;
  uint32_t sent_count() const { return static_cast<uint32_t>(sent_.size()); }
  // The trees sent under `count` ids from `first`, as the caller made them.
  TokenStream sent_range(uint32_t first, uint32_t count) const;

  // The group ids whose whole contents the core asked for, in order.
  const std::vector<uint32_t>& requests() const { return requests_; }
  // The group ids of which the core asked for only the first and last trees.
  const std::vector<uint32_t>& ends_requests() const { return ends_requests_; }

  // For decoding with wire::decode_level directly.
  Vec<TokenTree> load_children(uint32_t origin) override;

  // The KalmoLoadGroup callback; `context` is the FakeCompiler. Refuses a
  // group it never sent.
  static int32_t load_group(void* context, uint32_t origin, uint32_t head,
                            uint32_t tail, const uint8_t** data, size_t* size);

  // Rebuilds an output buffer as the Rust crate does: every id must name a
  // sent tree (or 0, the call site), every identifier and literal must be
  // one the compiler takes. Referenced trees are the trees as sent; every
  // other token carries the wire span id as its span.
  std::optional<TokenStream> receive(const Vec<uint8_t>& bytes,
                                     std::string& error) const;

 private:
  Vec<TokenTree> sent_;
  Vec<uint8_t> scratch_;
  std::vector<uint32_t> requests_;
  std::vector<uint32_t> ends_requests_;
};

// Whether `Ident::new` (or `Ident::new_raw`) takes `text`, told by lexing
// it as the compiler would.
bool acceptable_ident(std::string_view text, bool raw);

// Whether `text` parses as one proc_macro Literal (a leading `-` on a
// number is allowed there).
bool acceptable_literal(std::string_view text);

}  // namespace kalmo
