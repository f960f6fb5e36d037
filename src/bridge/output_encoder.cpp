// The encoder of the core's output (the format is in wire_format.h).

#include <cstring>

#include "bridge/token_check.h"
#include "bridge/wire_format.h"

namespace kalmo::wire {

namespace {

// The distinct texts of one output, each with the index it is written
// under: identifiers (raw or not) and literals apart.
class TextTable {
 public:
  enum Kind : uint8_t { kIdent, kRawIdent, kLiteral, kPlainString };

  // Room for the texts of a typical output, which would otherwise grow
  // the vectors several times.
  TextTable() {
    texts_.reserve(64);
    reuses_.reserve(32);
  }

  // The index of `text` as `kind`, used by the entry at word `entry_of_use`;
  // `added` tells whether it is new. A numbered fixed word (`word`, see
  // `TokenTree::word`) is found by its number, without hashing.
  uint32_t index(Str text, Kind kind, uint8_t word, uint32_t entry_of_use,
                 bool& added) {
    if (word != 0) {
      // The numbers come with the templates' token tables, checked against
      // the templates by the unit tests: equal numbers are equal words.
      const uint32_t known = by_word_[word];
      if (known != 0) return reuse(known - 1, entry_of_use, added);
      // Kept out of the hash table: the same text used by a tree without
      // the number gets an entry of its own, which costs the compiler side
      // a token made twice and is otherwise the same output.
      const uint32_t index = add(text, 0, false, kind, entry_of_use, added);
      by_word_[word] = index + 1;
      return index;
    }
    if (2 * (hashed_ + 1) > slots_.size()) grow();
    const uint32_t hash = hash_of(text, kind);
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const uint32_t entry = slots_[slot];
      if (entry == 0) {
        slots_[slot] = static_cast<uint32_t>(texts_.size() + 1);
        ++hashed_;
        return add(text, hash, true, kind, entry_of_use, added);
      }
      const Entry& known = texts_[entry - 1];
      if (known.hash == hash && known.kind == kind && known.hashed &&
          known.text.size() == text.size() &&
          (text.empty() ||
           std::memcmp(known.text.data(), text.data(), text.size()) == 0)) {
        return reuse(entry - 1, entry_of_use, added);
      }
    }
  }

  // Marks the uses of the texts used more than once among the entries at
  // `words`: the first use keeps its token, every later one copies it,
  // naming it by its number among the kept texts.
  void mark_copies(uint32_t* words) {
    if (reuses_.empty()) return;
    uint32_t kept = 0;
    for (Entry& text : texts_) {
      if (!text.reused) continue;
      words[text.first_use] |= kKeepFlag;
      text.kept = kept++;
    }
    for (const uint32_t use : reuses_) {
      words[use] |= kCopyFlag;
      words[use + 2] = texts_[words[use + 2]].kept;
    }
  }

  size_t size() const { return texts_.size(); }
  size_t bytes() const { return bytes_; }
  Str operator[](size_t i) const { return texts_[i].text; }

 private:
  struct Entry {
    Str text;
    uint32_t hash;
    Kind kind;
    // Whether the entry is in the hash table (numbered words are not).
    bool hashed;
    // Whether an entry after its first use uses it, the first word of the
    // entry of its first use, and its number among the kept texts (set by
    // mark_copies).
    bool reused;
    uint32_t first_use;
    uint32_t kept;
  };

  uint32_t add(Str text, uint32_t hash, bool hashed, Kind kind,
               uint32_t entry_of_use, bool& added) {
    texts_.push_back({text, hash, kind, hashed, false, entry_of_use, 0});
    bytes_ += text.size();
    added = true;
    return static_cast<uint32_t>(texts_.size() - 1);
  }

  uint32_t reuse(uint32_t index, uint32_t entry_of_use, bool& added) {
    texts_[index].reused = true;
    reuses_.push_back(entry_of_use);
    added = false;
    return index;
  }

  // FNV-1a over four bytes at a time, then the bytes left, then mixed so
  // that every byte reaches the low bits that pick the slot (the multiply
  // carries a word's high bytes only upwards).
  static uint32_t hash_of(Str text, Kind kind) {
    uint32_t hash = 2166136261u ^ kind;
    const char* p = text.data();
    size_t left = text.size();
    for (; left >= 4; p += 4, left -= 4) {
      uint32_t word;
      std::memcpy(&word, p, 4);
      hash = (hash ^ word) * 16777619u;
    }
    for (; left != 0; ++p, --left)
      hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    return hash;
  }

  void grow() {
    Vec<uint32_t> slots;
    slots.resize(slots_.empty() ? 64 : 2 * slots_.size());
    const size_t mask = slots.size() - 1;
    for (size_t i = 0; i < texts_.size(); ++i) {
      if (!texts_[i].hashed) continue;
      size_t slot = texts_[i].hash & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = static_cast<uint32_t>(i + 1);
    }
    slots_ = std::move(slots);
  }

  Vec<Entry> texts_;
  Vec<uint32_t> slots_;
  // The first words of the entries that use a text used before.
  Vec<uint32_t> reuses_;
  // The index + 1 of each numbered word's entry, 0 before its first use.
  uint32_t by_word_[256] = {};
  size_t hashed_ = 0;
  size_t bytes_ = 0;
};

// The entries of an output, in a buffer whose size is tracked here, so
// that each entry is one bounds test and three stores.
class Entries {
 public:
  Entries() { words_.resize(kEntryWords * 128); }

  [[gnu::always_inline]] void add(Tag tag, uint32_t byte, uint32_t flag,
                                  uint32_t id, uint32_t text = 0) {
    if (words_.size() - size_ < kEntryWords) words_.resize(2 * words_.size());
    uint32_t* p = words_.data() + size_;
    p[0] = static_cast<uint32_t>(tag) | byte << 8 | flag << 16;
    p[1] = id;
    p[2] = text;
    size_ += kEntryWords;
  }

  size_t count() const { return size_ / kEntryWords; }
  // The first word of the next entry.
  uint32_t next_word() const { return static_cast<uint32_t>(size_); }
  uint32_t* data() { return words_.data(); }

 private:
  Vec<uint32_t> words_;
  size_t size_ = 0;
};

// Adds a tree that is neither a reference nor a group. The compiler would
// refuse a token that is not well formed, so each one is checked here before it
// goes out (each distinct text once; the fixed words and punctuation of
// generated code are well formed by construction).
[[gnu::always_inline]] inline void add_tree(Entries& entries, TextTable& texts,
                                            const TokenTree& tree) {
  const uint32_t span = tree.span().id();
  bool added = false;
  switch (tree.kind()) {
    case TokenKind::Ident: {
      const Str text = tree.text();
      const bool raw = tree.is_raw();
      const uint32_t index =
          texts.index(text, raw ? TextTable::kRawIdent : TextTable::kIdent,
                      tree.word(), entries.next_word(), added);
      if (added && !tree.is_known() && !compiler_takes_ident(text, raw)) {
        throw MalformedOutput("malformed output (invalid identifier)");
      }
      entries.add(Tag::Ident, 0, raw, span, index);
      break;
    }
    case TokenKind::Punct: {
      const char ch = tree.punct_char();
      if (!tree.is_known() && !compiler_takes_punct(ch)) {
        throw MalformedOutput("malformed output (invalid punctuation)");
      }
      entries.add(Tag::Punct, static_cast<unsigned char>(ch),
                  tree.spacing() == Spacing::Joint, span);
      break;
    }
    case TokenKind::Literal: {
      const Str text = tree.text();
      if (text.empty()) {
        throw MalformedOutput("malformed output (invalid literal)");
      }
      // A plain string goes out as its value, which the compiler side
      // makes a literal of without lexing it.
      const bool plain = tree.is_known() || is_plain_string(text);
      const uint32_t entry = entries.next_word();
      const uint32_t index =
          plain ? texts.index(text.substr(1, text.size() - 2),
                              TextTable::kPlainString, 0, entry, added)
                : texts.index(text, TextTable::kLiteral, 0, entry, added);
      entries.add(Tag::Literal, 0, plain, span, index);
      break;
    }
    case TokenKind::Group:
      // Written by the caller, which reads the group's trees.
      break;
  }
}

}  // namespace

Vec<uint8_t> encode_output(const TokenStream& stream) {
  Entries entries;
  TextTable texts;
  // The levels are written innermost first: a level goes out once the
  // levels of all its groups have, and those go out last group first, so
  // that the compiler side finds the contents of a level's groups, in
  // order, on top of its stack of finished levels. `next` walks back from
  // the end of the level over the groups whose levels are still to write
  // (an empty group has none); each group's contents are looked up once.
  struct Frame {
    const TokenTree* begin;
    const TokenTree* end;
    const TokenTree* next;
  };
  const TreeList top_trees = stream.trees();
  Vec<Frame> stack{{top_trees.begin(), top_trees.end(), top_trees.end()}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    const TokenTree* next = top.next;
    TreeList inner;
    while (next != top.begin && inner.empty()) {
      --next;
      if (next->origin() == 0 && next->is_group()) {
        inner = next->stream().trees();
      }
    }
    top.next = next;
    if (!inner.empty()) {
      stack.push_back({inner.begin(), inner.end(), inner.end()});
      continue;
    }
    const Frame level = top;
    stack.pop_back();
    // Every level but the top one is headed by the number of its trees;
    // the top level is the rest of the entries.
    if (!stack.empty()) {
      entries.add(Tag::Level, 0, 0, 0,
                  static_cast<uint32_t>(level.end - level.begin));
    }
    for (const TokenTree* tree = level.begin; tree != level.end; ++tree) {
      if (tree->origin() != 0) {
        entries.add(Tag::Reference, 0, 0, tree->origin());
      } else if (tree->is_group()) {
        // An empty group has no level: the compiler side makes its
        // stream without reading one.
        entries.add(Tag::Group, static_cast<uint32_t>(tree->delimiter()),
                    tree->stream().empty(), tree->span().id());
      } else {
        add_tree(entries, texts, *tree);
      }
    }
  }

  texts.mark_copies(entries.data());

  // Words are copied in rather than stored through a cast pointer, which
  // the byte buffer's type would not allow.
  const size_t entry_bytes = 4 * kEntryWords * entries.count();
  const size_t words = 2 + kEntryWords * entries.count() + texts.size() + 1;
  Vec<uint8_t> out;
  out.resize(4 * words + texts.bytes());
  const uint32_t header[2] = {static_cast<uint32_t>(entries.count()),
                              static_cast<uint32_t>(texts.size())};
  std::memcpy(out.data(), header, sizeof header);
  if (entry_bytes != 0)
    std::memcpy(out.data() + 8, entries.data(), entry_bytes);
  Vec<uint32_t> offsets;
  offsets.resize(texts.size() + 1);
  uint8_t* text_bytes = out.data() + 4 * words;
  uint32_t offset = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    offsets[i] = offset;
    const Str text = texts[i];
    if (!text.empty())
      std::memcpy(text_bytes + offset, text.data(), text.size());
    offset += static_cast<uint32_t>(text.size());
  }
  offsets[texts.size()] = offset;
  std::memcpy(out.data() + 8 + entry_bytes, offsets.data(), 4 * offsets.size());
  return out;
}

}  // namespace kalmo::wire
