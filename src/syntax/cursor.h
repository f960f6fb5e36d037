#pragma once

// A position in an immutable token stream. Copying a cursor forks it;
// assigning a fork back commits what the fork consumed.

#include <cassert>

#include "syntax/invisible_groups.h"
#include "syntax/token_range.h"
#include "tokens/macro_error.h"
#include "tokens/optional.h"
#include "tokens/result.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

class Cursor {
 public:
  // `stream` must outlive the cursor and its forks. `end_span` is where
  // "unexpected end of input" is reported: the span of the enclosing group,
  // or call_site for a whole macro input.
  explicit Cursor(const TokenStream& stream, Span end_span = Span::call_site())
      : stream_(&stream), trees_(stream.trees()), end_span_(end_span) {}

  bool eof() const { return pos_ >= trees_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return trees_.size() - pos_; }

  // The tree `ahead` places after the current one, or nullptr.
  const TokenTree* peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    return i < trees_.size() ? &trees_[i] : nullptr;
  }
  // Takes the current tree; the cursor must not be at the end.
  const TokenTree& next() {
    assert(!eof());
    return trees_[pos_++];
  }
  void advance(size_t n = 1) {
    pos_ = pos_ + n < trees_.size() ? pos_ + n : trees_.size();
  }

  bool peek_punct(char ch, size_t ahead = 0) const;
  bool peek_keyword(Str word, size_t ahead = 0) const;
  // Any identifier, keywords and raw identifiers included.
  bool peek_ident(size_t ahead = 0) const;
  bool peek_literal(size_t ahead = 0) const;
  bool peek_group(Delimiter delimiter, size_t ahead = 0) const;
  // A lifetime or label: a joint `'` followed by an identifier.
  bool peek_lifetime(size_t ahead = 0) const;
  // A multi-character operator such as "::", "->" or "..=": each character
  // but the last joint with the next.
  bool peek_op(Str op, size_t ahead = 0) const;

  // Step over the token (or operator) when it is there; false when not.
  bool skip_punct(char ch);
  bool skip_keyword(Str word);
  bool skip_op(Str op);
  bool skip_group(Delimiter delimiter);

  // Consume the token when it is there.
  Optional<TokenTree> eat_punct(char ch);
  Optional<TokenTree> eat_keyword(Str word);

  // The span of the current tree, or the end span at the end.
  Span span() const { return eof() ? end_span_ : trees_[pos_].span(); }
  Span end_span() const { return end_span_; }

  // The trees from the current position to the end.
  TokenStream rest() const;
  // The trees between `from` (an earlier fork of this cursor) and here.
  TokenStream since(const Cursor& from) const;
  // The trees from the earlier position `start` to here, as a range of
  // this cursor's stream.
  TokenRange range_from(size_t start) const;
  // Runs the recogniser `recognize` here and gives the range it stepped
  // over: the `parse_*` form of a recognised construct.
  Result<TokenRange> recognized(Status (*recognize)(Cursor&));

  // An error at the current tree; at the end, "unexpected end of input, "
  // followed by the message, at the end span.
  MacroError error(Str message) const;

  bool same_stream(const Cursor& other) const {
    return stream_ == other.stream_;
  }
  Cursor& operator=(const Cursor& other) {
    assert(same_stream(other));
    pos_ = other.pos_;
    return *this;
  }
  Cursor(const Cursor&) = default;

 private:
  const TokenStream* stream_;
  TreeList trees_;
  size_t pos_ = 0;
  Span end_span_;
};

// A single `:`, not the start of `::`, `ahead` trees after the current one.
inline bool peek_single_colon(const Cursor& c, size_t ahead = 0) {
  return c.peek_punct(':', ahead) && !c.peek_op("::", ahead);
}

// A `$l:lifetime` fragment `ahead` trees on, in its invisible group.
bool peek_lifetime_fragment(const Cursor& c, size_t ahead);

// How many trees a lifetime `ahead` trees on takes: 2 for `'a`, 1 for a
// `$l:lifetime` in its invisible group, 0 for anything else.
inline size_t lifetime_trees(const Cursor& c, size_t ahead = 0) {
  if (c.peek_lifetime(ahead)) return 2;
  return c.peek_group(Delimiter::None, ahead) &&
                 peek_lifetime_fragment(c, ahead)
             ? 1
             : 0;
}

// A lifetime, written out or as a fragment.
inline bool peek_any_lifetime(const Cursor& c, size_t ahead = 0) {
  return lifetime_trees(c, ahead) > 0;
}

// `pin mut` or `pin const`, as in `&pin mut T`, `&pin const self` and
// `ref pin mut x`: `pin` is a keyword only there.
inline bool peek_pin(const Cursor& c, size_t ahead = 0) {
  return c.peek_keyword("pin", ahead) && (c.peek_keyword("mut", ahead + 1) ||
                                          c.peek_keyword("const", ahead + 1));
}

// A single `=`, not the start of `==` or `=>`.
inline bool peek_single_eq(const Cursor& c, size_t ahead = 0) {
  return c.peek_punct('=', ahead) && !c.peek_op("==", ahead) &&
         !c.peek_op("=>", ahead);
}

// Collects what a parser looked for at one position, so that a failure can
// say "expected one of: `fn`, `unsafe`, identifier". Only views are kept,
// so a grammar function that makes one has nothing to destroy.
class Lookahead {
 public:
  explicit Lookahead(const Cursor& cursor) : cursor_(cursor) {}
  Lookahead(const Lookahead&) = delete;
  Lookahead& operator=(const Lookahead&) = delete;

  bool peek_punct(char ch);
  bool peek_keyword(Str word);
  bool peek_op(Str op);
  bool peek_ident();
  bool peek_literal();
  bool peek_lifetime();
  bool peek_group(Delimiter delimiter);
  // Records an expectation with a free description such as "type".
  void expect(Str description);

  MacroError error() const;

 private:
  // A token, shown in backticks, or a description shown as it is.
  struct Expected {
    Str text;
    bool token;
  };
  void add(Str text, bool token);

  const Cursor& cursor_;
  // The first expectations here; more, which no grammar function collects
  // today, in the arena.
  static constexpr size_t kInline = 12;
  Expected inline_[kInline];
  Expected* expected_ = inline_;
  size_t count_ = 0;
  size_t capacity_ = kInline;
};

// Bounds the nesting that the recursive parsers accept. Every recursive
// parse function opens a guard; when the limit is crossed, `exceeded()` is
// true and `error(cursor)` reports it at the cursor's token. The count is
// per thread and always returns to zero when the guards close.
//
// `kLimit` keeps the parse within a small part of the compiler's stack at
// any optimisation level: a level of generic arguments (two guards) takes
// about 22 KB of frames unoptimised, 14 KB as build.rs optimises, and
// 32 KB under AddressSanitizer. Real signatures nest a handful of levels
// deep.
// Deeper input is read again on a thread of its own with a large stack,
// under a higher limit (`Deeper`, and `lib/deep_nesting.h`, which counts
// `refusals()` to see whether a run needs that).
class DepthGuard {
 public:
  static constexpr int kLimit = 128;

  DepthGuard() {
    State& s = state();
    if (++s.depth > s.limit) ++s.refusals;
  }
  ~DepthGuard() { --state().depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  bool exceeded() const {
    const State& s = state();
    return s.depth > s.limit;
  }
  static MacroError error(const Cursor& at);

  // How many guards of this thread have found the limit crossed so far.
  static unsigned refusals() { return state().refusals; }

  // Raises this thread's limit to `limit` while it lives. Only for a
  // thread whose stack holds that many levels.
  class Deeper {
   public:
    explicit Deeper(int limit) : saved_(state().limit) {
      state().limit = limit;
    }
    ~Deeper() { state().limit = saved_; }
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;

   private:
    int saved_;
  };

 private:
  struct State {
    int depth = 0;
    int limit = kLimit;
    unsigned refusals = 0;
  };
  // One thread-local block: a guard looks it up once.
  static State& state() {
    thread_local State value;
    return value;
  }
};

// Textual description of a tree for messages: `fn`, `;`, literal `1`.
Str describe(const TokenTree& tree);

}  // namespace kalmo::syntax
