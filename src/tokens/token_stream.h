#pragma once

// The token model: immutable token trees in cheaply copied streams. Trees
// and streams are handles into the current `TokenArena` (tokens/
// token_arena.h): copying one copies a few words, and nothing is freed
// before the arena is.

#include <cstdint>
#include <type_traits>

#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace kalmo {

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Ident, Punct, Literal, Group };

class TokenTree;
class TokenStream;

namespace detail {
struct StreamData;
}

struct StreamEnds;

class TreeList;

// Supplies the contents of groups whose trees have not been read yet. The
// compiler bridge hands over each level of a token tree only when the core
// first looks inside it, so a function body that is passed through unchanged
// is never converted at all.
class LazyTreeSource {
 public:
  virtual ~LazyTreeSource() = default;
  // The direct children of the group that the source numbered `origin`.
  virtual Vec<TokenTree> load_children(uint32_t origin) = 0;
  // The first `head` and the last `tail` children of that group, as an
  // outline: identifiers and literals may come without their texts (then
  // empty). Sources that can read the ends alone override this; by default
  // it reads all.
  virtual StreamEnds load_ends(uint32_t origin, size_t head, size_t tail);
};

// An ordered, immutable sequence of token trees. Copies share storage.
class TokenStream {
 public:
  TokenStream() = default;
  // A stream of copies of `trees`.
  explicit TokenStream(const Vec<TokenTree>& trees);
  TokenStream(const TokenTree* trees, size_t count);
  TokenStream(const TokenTree& tree);  // NOLINT: a tree is a one-tree stream

  // The trees from `begin` to `end`, sharing this stream's storage.
  TokenStream slice(size_t begin, size_t end) const;

  // A stream of `count` trees already in the arena, which it takes as they
  // are: nothing may change them afterwards.
  static TokenStream adopt(const TokenTree* trees, size_t count);

  // A stream whose trees are read from `source` on first access.
  static TokenStream lazy(LazyTreeSource* source, uint32_t origin);

  TreeList trees() const;
  // Defined below TokenTree, which they need complete.
  size_t size() const;
  bool empty() const;
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;

  // Whether the contents are still unread (only lazily made streams).
  bool is_loaded() const;

  // The first `head` and the last `tail` trees, for reading the shape of a
  // stream (its punctuation, delimiters and spans). An unread stream asks
  // its source for those alone, as an outline whose identifiers and
  // literals may lack their texts, and stays unread: a function body need
  // not cross from the compiler to be framed.
  StreamEnds ends(size_t head, size_t tail) const;

 private:
  detail::StreamData* data_ = nullptr;
};

// One token tree: an identifier, a punctuation character, a literal or a
// delimited group. Trees never change once made; the `with_*` functions return
// new trees. A tree that came from the compiler keeps its `origin`, the number
// the bridge gave it, so that it can be handed back by reference; any new or
// altered tree has origin 0.
class TokenTree {
 public:
  static TokenTree ident(Str text, Span span, bool raw = false);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  // The same for a character that the caller vouches is punctuation the
  // compiler takes (quote templates read it so), which the output encoder
  // then does not check again (`is_known`).
  static TokenTree known_punct(char ch, Spacing spacing, Span span) {
    TokenTree tree;
    tree.kind_ = TokenKind::Punct;
    tree.punct_ = ch;
    tree.spacing_ = spacing;
    tree.span_ = span;
    tree.known_ = true;
    return tree;
  }
  static TokenTree literal(Str text, Span span);
  // The same without copying `text`, which must live as long as the
  // program (a string literal): generated code's fixed words. The caller
  // vouches that a static identifier's text is one (quote templates read
  // it as ASCII letters, digits and `_`, not starting with a digit), so
  // the output encoder does not check it again (`is_known`). A
  // non-zero `word` numbers the text among the fixed words of the
  // library's templates (`word()`).
  static TokenTree static_ident(Str text, Span span, uint8_t word = 0) {
    TokenTree tree;
    tree.kind_ = TokenKind::Ident;
    tree.text_ = text;
    tree.span_ = span;
    tree.known_ = true;
    tree.word_ = word;
    return tree;
  }
  // A plain string (`plain`: printable ASCII other than `\\`, `"` and `'`
  // between the quotes) is known as such (`is_known`).
  static TokenTree static_literal(Str text, Span span, bool plain = false);
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);

  TokenKind kind() const { return kind_; }
  Span span() const { return span_; }
  uint32_t origin() const { return origin_; }

  bool is_ident() const { return kind_ == TokenKind::Ident; }
  bool is_punct() const { return kind_ == TokenKind::Punct; }
  bool is_literal() const { return kind_ == TokenKind::Literal; }
  bool is_group() const { return kind_ == TokenKind::Group; }

  // An identifier (not raw) with this exact text: keywords are tested so.
  bool is_keyword(Str text) const {
    return kind_ == TokenKind::Ident && !raw_ && text_ == text;
  }
  bool is_punct(char ch) const {
    return kind_ == TokenKind::Punct && punct_ == ch;
  }
  bool is_group(Delimiter delimiter) const {
    return kind_ == TokenKind::Group && delimiter_ == delimiter;
  }

  // Identifier text without any `r#`, or a literal's source text.
  Str text() const { return text_; }
  bool is_raw() const { return raw_; }
  // Whether the tree is known to be well formed without looking at it:
  // an identifier or punctuation of generated code, or a string literal
  // known to be plain (see `static_ident`, `known_punct`, `static_literal`).
  bool is_known() const { return known_; }
  // The number of a fixed word of the library's templates, 0 for any other
  // text. Trees of equal texts may have different numbers, or none, but
  // equal non-zero numbers stand for equal texts: the output encoder finds
  // a numbered text again without hashing it.
  uint8_t word() const { return word_; }
  char punct_char() const { return punct_; }
  Spacing spacing() const { return spacing_; }
  Delimiter delimiter() const { return delimiter_; }
  const TokenStream& stream() const { return stream_; }

  TokenTree with_span(Span span) const {
    TokenTree tree = *this;
    tree.span_ = span;
    tree.origin_ = 0;
    return tree;
  }
  TokenTree with_spacing(Spacing spacing) const {
    TokenTree tree = *this;
    if (spacing != spacing_) tree.origin_ = 0;
    tree.spacing_ = spacing;
    return tree;
  }

  // Marks a tree as received from the compiler under the number `origin`.
  // Only the bridge calls this.
  TokenTree with_origin(uint32_t origin) const {
    TokenTree tree = *this;
    tree.origin_ = origin;
    return tree;
  }

 private:
  TokenTree() = default;

  Str text_;
  TokenStream stream_;
  Span span_;
  uint32_t origin_ = 0;
  TokenKind kind_ = TokenKind::Punct;
  Delimiter delimiter_ = Delimiter::None;
  Spacing spacing_ = Spacing::Alone;
  char punct_ = 0;
  bool raw_ = false;
  bool known_ = false;
  uint8_t word_ = 0;
};

static_assert(std::is_trivially_copyable_v<TokenTree>);
// Trees are copied by the thousand: the word number fits in the padding.
static_assert(sizeof(TokenTree) <= 40);

// The trees of a stream, as a contiguous view.
class TreeList {
 public:
  TreeList() = default;
  TreeList(const TokenTree* data, size_t size) : data_(data), size_(size) {}

  const TokenTree* data() const { return data_; }
  const TokenTree* begin() const { return data_; }
  const TokenTree* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TokenTree& operator[](size_t i) const { return data_[i]; }
  const TokenTree& front() const { return data_[0]; }
  const TokenTree& back() const { return data_[size_ - 1]; }

 private:
  const TokenTree* data_ = nullptr;
  size_t size_ = 0;
};

inline size_t TokenStream::size() const { return trees().size(); }
inline bool TokenStream::empty() const { return size() == 0; }
inline const TokenTree& TokenStream::operator[](size_t i) const {
  return trees()[i];
}
inline const TokenTree* TokenStream::begin() const { return trees().begin(); }
inline const TokenTree* TokenStream::end() const { return trees().end(); }

// The first and the last trees of a stream, read without the rest.
struct StreamEnds {
  Vec<TokenTree> head;
  // The last trees, in order; none of them is also in `head`.
  Vec<TokenTree> tail;
  // The number of trees in the whole stream.
  size_t size = 0;

  // Whether `head` and `tail` together are the whole stream.
  bool whole() const { return head.size() + tail.size() == size; }
  // `head`, then `tail`.
  Vec<TokenTree> joined() const;
};

// Concatenation of streams and trees into a new stream.
TokenStream concat(std::initializer_list<TokenStream> parts);

}  // namespace kalmo
