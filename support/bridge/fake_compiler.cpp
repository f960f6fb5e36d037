/*
 * Plays the compiler's side of the token bridge in memory: it encodes streams one level at a time,
 * then reads, checks and rebuilds the output that comes back. Each tree sent is appended to one
 * list, and its place there, counted from 1, is the number by which later requests, spans and
 * references name it. Output arrives bottom up: a group's contents precede the group, so the
 * readers keep the finished levels until a group takes the latest. Describing, checking and
 * receiving output all pull entries from one reader until it returns false, then look at the error
 * string.
 */
#include "support/bridge/fake_compiler.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "bridge/c_abi.h"
#include "bridge/token_check.h"
#include "support/tokens/lexer.h"

namespace kalmo::wire {

namespace {

// Writes the four bytes in the host's own order, so the reading side must run with the same byte
// order.
void put_u32(Vec<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  std::memcpy(bytes, &v, 4);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

// Layout: the tree count, three words per tree (head, span id, text length), then all texts run
// together without separators. An identifier `ab` and a `;` take 4 + 2 * 12 + 2 = 30 bytes. A
// group gives only its delimiter; its children are requested later by number. An outline keeps
// this layout, but its identifiers and literals have length 0 and no raw flag.
Vec<uint8_t> encode_level(const TokenStream& stream, bool outline) {
  Vec<uint8_t> out;
  Vec<uint8_t> texts;
  put_u32(out, static_cast<uint32_t>(stream.size()));
  auto add_text = [&](Str text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    texts.insert(texts.end(), bytes, bytes + text.size());
    return static_cast<uint32_t>(text.size());
  };
  for (const TokenTree& tree : stream) {
    uint32_t head = 0, length = 0;
    switch (tree.kind()) {
      case TokenKind::Ident:
        head = static_cast<uint32_t>(Tag::Ident) |
               static_cast<uint32_t>(tree.is_raw() && !outline) << 16;
        if (!outline) length = add_text(tree.text());
        break;
      case TokenKind::Punct:
        // The cast to unsigned char keeps a negative `char` from sign-extending over the spacing
        // flag and the bits above it.
        head =
            static_cast<uint32_t>(Tag::Punct) |
            static_cast<uint32_t>(static_cast<unsigned char>(tree.punct_char()))
                << 8 |
            static_cast<uint32_t>(tree.spacing() == Spacing::Joint) << 16;
        break;
      case TokenKind::Literal:
        head = static_cast<uint32_t>(Tag::Literal);
        if (!outline) length = add_text(tree.text());
        break;
      case TokenKind::Group:
        head = static_cast<uint32_t>(Tag::Group) |
               static_cast<uint32_t>(tree.delimiter()) << 8;
        break;
    }
    put_u32(out, head);
    put_u32(out, tree.span().id());
    put_u32(out, length);
  }
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

// Puts the size of the whole stream before a level that holds only its ends. For 2 head and 3 tail
// trees of a stream of 10, the first word is 10 and the level's own count is 5.
Vec<uint8_t> frame_ends(uint32_t total, const Vec<uint8_t>& level) {
  Vec<uint8_t> out;
  out.reserve(4 + level.size());
  put_u32(out, total);
  out.insert(out.end(), level.begin(), level.end());
  return out;
}

// Moves to the end so that no further entry is read, and returns false so that callers can return
// the call itself.
bool OutputReader::fail(std::string& error, const std::string& what) {
  error = what + " at entry " + std::to_string(next_);
  next_ = entries_;
  started_ = true;
  return false;
}

// `index` counts words, not bytes, and is not checked here: callers stay within the bounds that
// `read_header` established. The copy avoids an unaligned read.
uint32_t OutputReader::word(size_t index) const {
  uint32_t v;
  std::memcpy(&v, bytes_.data() + 4 * index, 4);
  return v;
}

bool OutputReader::read_header(std::string& error) {
  started_ = true;
  const size_t words = bytes_.size() / 4;
  // Even empty output has three words: the two counts and the single closing text offset.
  if (words < 3) return fail(error, "truncated header");
  entries_ = word(0);
  texts_ = word(1);
  // Both counts are bounded by the buffer on their own before they enter the sum, which therefore
  // cannot wrap around and pass.
  if (entries_ > words / kEntryWords || texts_ >= words ||
      2 + kEntryWords * entries_ + texts_ + 1 > words) {
    entries_ = 0;
    return fail(error, "counts exceed the buffer");
  }
  const size_t offsets = 2 + kEntryWords * entries_;
  const size_t text_size = bytes_.size() - 4 * (offsets + texts_ + 1);
  // There is one offset more than there are texts: `ab` and `c` give 0, 2, 3. Rising order, a
  // first offset of 0 and a last one equal to the text size together keep every text inside the
  // buffer.
  for (size_t i = 0; i < texts_; ++i) {
    if (word(offsets + i) > word(offsets + i + 1)) {
      return fail(error, "text offsets out of order");
    }
  }
  if (word(offsets) != 0 || word(offsets + texts_) != text_size) {
    return fail(error, "text offsets do not cover the texts");
  }
  return true;
}

// Returns false both at the end and on failure; only a non-empty `error` tells them apart. It is
// cleared on each call, so a caller must read it before calling again.
bool OutputReader::next(OutputEntry& entry, std::string& error) {
  error.clear();
  if (!started_ && !read_header(error)) return false;
  if (next_ == entries_) {
    if (finished_ != 0) return fail(error, "unclosed group");
    return false;
  }
  const size_t at = 2 + kEntryWords * next_;
  const uint32_t head = word(at);
  entry = OutputEntry{};
  // Bit 16 of the head is read as `joint` first, then reinterpreted by tag: raw for an identifier,
  // plain for a literal, empty for a group.
  entry.tag = static_cast<Tag>(head & 0xFF);
  entry.byte = static_cast<uint8_t>(head >> 8);
  entry.joint = ((head >> 16) & 1) != 0;
  entry.id = word(at + 1);
  const uint32_t text = word(at + 2);
  ++next_;
  if (entry.tag == Tag::Level) {
    // Levels never nest in the buffer, and none may follow the first top-level entry.
    if (level_left_ != 0 || in_top_) return fail(error, "level inside a level");
    if (text > entries_ - next_) return fail(error, "level beyond the entries");
    entry.size = text;
    level_left_ = text;
    if (level_left_ == 0) ++finished_;
    return true;
  }
  // A group takes the latest level finished before it, unless it is
  // empty.
  if (entry.tag == Tag::Group) {
    entry.empty = entry.joint;
    entry.joint = false;
    // The group takes its level before its own entry is counted below, so it can never claim the
    // level it sits in. For `{(x)}`: the level of `x` makes `finished_` 1, the level of `(` lowers
    // it to 0 and on closing raises it to 1, and the outer `{` leaves 0.
    if (!entry.empty) {
      if (finished_ == 0) return fail(error, "group without contents");
      --finished_;
    }
  }
  if (level_left_ == 0) {
    in_top_ = true;
  } else if (--level_left_ == 0) {
    ++finished_;
  }
  auto read_text = [&](bool may_be_empty = false) {
    // Texts are numbered in the order of their first use, as the compiler
    // side relies on; a later use names a kept text by its number among
    // them.
    uint32_t index = text;
    // If texts 0 and 2 were kept and text 1 was not, `kept_` is 0, 2, and a copy entry numbered 1
    // reads text 2. A copy cannot itself be kept.
    if ((head & kCopyFlag) != 0) {
      if ((head & kKeepFlag) != 0 || text >= kept_.size()) return false;
      index = kept_[text];
    } else {
      if (text >= texts_ || text != texts_used_) return false;
      ++texts_used_;
      if ((head & kKeepFlag) != 0) kept_.push_back(text);
    }
    const size_t offsets = 2 + kEntryWords * entries_;
    const size_t base = 4 * (offsets + texts_ + 1);
    const uint32_t from = word(offsets + index), to = word(offsets + index + 1);
    if (from == to && !may_be_empty) return false;
    entry.text = Str(reinterpret_cast<const char*>(bytes_.data() + base + from),
                     to - from);
    if (!valid_utf8(entry.text)) return false;
    return true;
  };
  switch (entry.tag) {
    case Tag::Ident:
      entry.byte = entry.joint;  // the raw flag
      entry.joint = false;
      if (!read_text()) return fail(error, "malformed identifier");
      return true;
    case Tag::Punct:
      return true;
    case Tag::Literal: {
      // A plain string's text is its value, which may be empty.
      const bool plain = entry.joint;
      entry.joint = false;
      if (!read_text(plain)) return fail(error, "malformed literal");
      // A plain string travels without its quotes, which are put back here: the text `hi` becomes
      // the literal `"hi"`.
      entry.literal = plain ? "\"" + std::string(entry.text) + "\""
                            : std::string(entry.text);
      return true;
    }
    case Tag::Group:
      if (entry.byte > static_cast<uint8_t>(Delimiter::None)) {
        return fail(error, "bad delimiter");
      }
      return true;
    case Tag::Reference:
      if (entry.id == 0) return fail(error, "reference to no tree");
      return true;
    default:
      return fail(error, "unknown tag");
  }
}

// Identifier `foo` with span 3 prints as `foo@3`, a joint `:` with span 4 as `:~@4`, and
// parentheses with span 5 around `foo` as `(@5 foo@3 )`.
std::string describe_output(const Vec<uint8_t>& bytes) {
  static const char* const kOpen[] = {"(", "{", "[", "\xC2\xAB"};
  static const char* const kClose[] = {")", "}", "]", "\xC2\xBB"};
  OutputReader reader(bytes);
  OutputEntry e;
  std::string error, out;
  // The descriptions of the levels read whose group has not come yet, and
  // the entries left in the level being read.
  std::vector<std::string> finished;
  size_t left = 0;
  while (reader.next(e, error)) {
    if (e.tag == Tag::Level) {
      left = e.size;
      if (left == 0) finished.emplace_back();
      continue;
    }
    if (!out.empty()) out += ' ';
    const std::string at = "@" + std::to_string(e.id);
    switch (e.tag) {
      case Tag::Ident:
        out += (e.byte ? "r#" : "") + std::string(e.text) + at;
        break;
      case Tag::Punct:
        out += static_cast<char>(e.byte);
        out += (e.joint ? "~" : "") + at;
        break;
      case Tag::Literal:
        out += e.literal + at;
        break;
      case Tag::Group:
        // The reader has refused delimiter bytes beyond the last enumerator and groups without a
        // finished level, so neither the index nor `back()` needs a check.
        out += kOpen[e.byte] + at;
        if (!e.empty) {
          if (!finished.back().empty()) out += " " + finished.back();
          finished.pop_back();
        }
        out += std::string(" ") + kClose[e.byte];
        break;
      case Tag::Reference:
        out += "ref:" + std::to_string(e.id);
        break;
      case Tag::Level:
        break;
    }
    // `out` collects whichever level is being read; once that is stored, it starts afresh, and
    // what remains at the end is the top level.
    if (left != 0 && --left == 0) {
      finished.push_back(std::move(out));
      out.clear();
    }
  }
  return error.empty() ? out : "error: " + error;
}

// Checks the format alone; whether ids were sent and texts are acceptable tokens is tested by
// `receive`.
bool well_formed_output(const Vec<uint8_t>& bytes, std::string& error) {
  OutputReader reader(bytes);
  OutputEntry entry;
  while (reader.next(entry, error)) {
  }
  return error.empty();
}

}  // namespace kalmo::wire

namespace kalmo {

// The copy that is encoded carries its number as span id, while `sent_` keeps the tree with its
// real span. After four trees, the next two are 5 and 6. Sending the same tree again gives it a
// new number.
Vec<uint8_t> FakeCompiler::send(const TokenStream& stream, bool outline) {
  Vec<TokenTree> numbered;
  numbered.reserve(stream.size());
  for (const TokenTree& tree : stream) {
    sent_.push_back(tree);
    numbered.push_back(
        tree.with_span(Span::from_id(static_cast<uint32_t>(sent_.size()))));
  }
  return wire::encode_level(TokenStream(std::move(numbered)), outline);
}

// The reference points into `sent_`, so it should not be held across a `send`, which appends
// there.
const TokenTree& FakeCompiler::sent(uint32_t id) const {
  if (id == 0 || id > sent_.size()) throw std::out_of_range("no tree sent");
  return sent_[id - 1];
}

TokenStream FakeCompiler::sent_range(uint32_t first, uint32_t count) const {
  Vec<TokenTree> trees;
  for (uint32_t i = 0; i < count; ++i) trees.push_back(sent(first + i));
  return TokenStream(std::move(trees));
}

Vec<TokenTree> FakeCompiler::load_children(uint32_t origin) {
  requests_.push_back(origin);
  // The stream handle is copied before `send` grows the list that holds the group.
  Vec<uint8_t> level = send(TokenStream(sent(origin).stream()));
  Vec<TokenTree> trees;
  const char* error = nullptr;
  if (!wire::decode_level(level.data(), level.size(), this, trees, error)) {
    throw std::logic_error(std::string("the fake compiler sent a bad level: ") +
                           error);
  }
  return trees;
}

// Returns 0, or -1 with `data` and `size` untouched when the number names no group. The request is
// logged either way. The bytes belong to `scratch_` and last until the next call.
int32_t FakeCompiler::load_group(void* context, uint32_t origin, uint32_t head,
                                 uint32_t tail, const uint8_t** data,
                                 size_t* size) {
  auto* self = static_cast<FakeCompiler*>(context);
  (head == KALMO_WHOLE_LEVEL ? self->requests_ : self->ends_requests_)
      .push_back(origin);
  if (origin == 0 || origin > self->sent_count() ||
      !self->sent(origin).is_group()) {
    return -1;
  }
  // Copy first: sending appends to `sent_`.
  TokenStream children = self->sent(origin).stream();
  if (head == KALMO_WHOLE_LEVEL) {
    self->scratch_ = self->send(children);
  } else {
    StreamEnds ends = children.ends(head, tail);
    self->scratch_ =
        wire::frame_ends(static_cast<uint32_t>(ends.size),
                         self->send(TokenStream(ends.joined()), true));
  }
  *data = self->scratch_.data();
  *size = self->scratch_.size();
  return 0;
}

// Gives nothing and sets `error` on the first bad entry; on success `error` is empty.
std::optional<TokenStream> FakeCompiler::receive(const Vec<uint8_t>& bytes,
                                                 std::string& error) const {
  // The levels read whose group has not come yet, and the entries left in
  // the level being read.
  std::vector<TokenStream> finished;
  size_t left = 0;
  Vec<TokenTree> current;
  wire::OutputReader reader(bytes);
  wire::OutputEntry e;
  while (reader.next(e, error)) {
    if (e.tag == wire::Tag::Level) {
      left = e.size;
      if (left == 0) finished.emplace_back();
      continue;
    }
    // Id 0 passes as a span; the reader has already refused it for references.
    if (e.id > sent_count()) {
      error = e.tag == wire::Tag::Reference ? "reference out of range"
                                            : "span id out of range";
      return std::nullopt;
    }
    const Span span = Span::from_id(e.id);
    switch (e.tag) {
      case wire::Tag::Ident:
        if (!acceptable_ident(e.text, e.byte != 0)) {
          error = "bad identifier: " + std::string(e.text);
          return std::nullopt;
        }
        current.push_back(TokenTree::ident(e.text, span, e.byte != 0));
        break;
      case wire::Tag::Punct:
        if (e.byte == 0 ||
            Str("=<>!~+-*/%^&|@.,;:#$?'").find(static_cast<char>(e.byte)) ==
                Str::npos) {
          error = "bad punctuation";
          return std::nullopt;
        }
        current.push_back(
            TokenTree::punct(static_cast<char>(e.byte),
                             e.joint ? Spacing::Joint : Spacing::Alone, span));
        break;
      case wire::Tag::Literal:
        if (!acceptable_literal(e.literal)) {
          error = "bad literal: " + e.literal;
          return std::nullopt;
        }
        current.push_back(TokenTree::literal(e.literal, span));
        break;
      case wire::Tag::Group:
        if (e.empty) {
          current.push_back(
              TokenTree::group(static_cast<Delimiter>(e.byte), {}, span));
          break;
        }
        current.push_back(TokenTree::group(static_cast<Delimiter>(e.byte),
                                           std::move(finished.back()), span));
        finished.pop_back();
        break;
      case wire::Tag::Reference:
        // A reference yields the tree as it was first sent, with its own span and contents.
        current.push_back(sent(e.id));
        break;
      case wire::Tag::Level:
        break;
    }
    if (left != 0 && --left == 0) {
      finished.emplace_back(std::move(current));
      // The stream's constructor takes a const reference and copies the trees, so despite the move
      // they are still here and would leak into the next level.
      current.clear();
    }
  }
  if (!error.empty()) return std::nullopt;
  return TokenStream(std::move(current));
}

// Comparing the text as well as the token count rejects surrounding blanks: `a ` may lex to one
// identifier, but its text is `a`.
bool acceptable_ident(std::string_view text, bool raw) {
  const std::string source = (raw ? "r#" : "") + std::string(text);
  LexResult lexed = lex_with_span(source, Span::call_site());
  if (!lexed.ok() || lexed.tokens().size() != 1) return false;
  const TokenTree& t = lexed.tokens()[0];
  if (!t.is_ident() || t.text() != text || t.is_raw() != raw) return false;
  // These words have no raw form in the language, so `r#self` is refused while plain `self` is not
  // refused here.
  return !raw || (text != "self" && text != "super" && text != "crate" &&
                  text != "Self" && text != "_");
}

// The minus sign is taken off before lexing and allowed only before a digit: `-1` can pass, `-"a"`
// cannot, nor can `- 1`, whose remaining text begins with a blank.
bool acceptable_literal(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  LexResult lexed = lex_with_span(text, Span::call_site());
  if (!lexed.ok() || lexed.tokens().size() != 1) return false;
  const TokenTree& t = lexed.tokens()[0];
  if (!t.is_literal() || t.text() != text) return false;
  return !negative || (text[0] >= '0' && text[0] <= '9');
}

}  // namespace kalmo
