/*
 * Checks that streams share storage when copied, read lazy contents once and on demand, and can
 * give their two ends without reading the middle. Two fake sources stand behind the lazy streams
 * and record each load, so tests can assert when reading happens as well as what it returns.
 * Further tests cover trees 100000 levels deep, origins, joining and `respan`.
 */
#include "tokens/token_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tokens/respan.h"
#include "test_support.h"

namespace kalmo {
namespace {

// Records the origin of every load. Origin 7 yields `child7` and an unread group with origin 107,
// which in turn yields only `child107`, so the nesting stops at the second level. Lazy streams are
// given a pointer to the source, so it must outlive reads through them.
class FakeSource : public LazyTreeSource {
 public:
  Vec<TokenTree> load_children(uint32_t origin) override {
    loads.push_back(origin);
    Vec<TokenTree> children{
        TokenTree::ident("child" + std::to_string(origin), Span())};
    // Below the first level, a group that is itself still unread.
    if (origin < 100) {
      children.push_back(TokenTree::group(
          Delimiter::Brace, TokenStream::lazy(this, origin + 100), Span()));
    }
    return children;
  }
  std::vector<uint32_t> loads;
};

TEST(TokenStream, CopiesShareStorage) {
  TokenStream a = lex_ok("a (b c)");
  TokenStream b = a;
  EXPECT_EQ(a.trees().data(), b.trees().data());
  TokenTree group = a[1];
  EXPECT_EQ(group.stream().trees().data(), a[1].stream().trees().data());
  EXPECT_EQ(group.with_span(Span::from_id(3)).stream().trees().data(),
            a[1].stream().trees().data());
}

TEST(TokenStream, LazyContentsLoadOnceOnFirstAccess) {
  FakeSource source;
  TokenStream stream = TokenStream::lazy(&source, 7);
  TokenTree group = TokenTree::group(Delimiter::Parenthesis, stream, Span());
  // Made before anything is read, so the later check on `moved` shows that a group with a new span
  // still shares the contents loaded through `copy`.
  TokenTree moved = group.with_span(Span::from_id(2));
  TokenStream copy = stream;
  EXPECT_TRUE(source.loads.empty());  // making and copying reads nothing
  EXPECT_FALSE(stream.is_loaded());

  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(source.loads, std::vector<uint32_t>{7});
  EXPECT_TRUE(stream.is_loaded());  // copies share the loaded contents
  EXPECT_EQ(moved.stream()[0].text(), "child7");
  const TokenStream& inner = stream[1].stream();
  EXPECT_FALSE(inner.is_loaded());  // loading a level leaves the next unread
  // Printing walks every level, which triggers the one load still outstanding, 107.
  EXPECT_EQ(exact_tokens(stream), "child7 { child107 }");
  EXPECT_EQ(source.loads, (std::vector<uint32_t>{7, 107}));
  (void)stream.trees();
  (void)inner.trees();
  EXPECT_EQ(source.loads.size(), 2u);
}

TEST(TokenStream, EndsOfAReadStream) {
  const TokenStream stream = lex_ok("a b c d e");
  struct Case {
    size_t head, tail;
    const char* first;
    const char* last;
  };
  // The head is filled first and the tail takes only from what remains, so no tree appears twice:
  // 3 and 3 of five trees give `a b c` and `d e`, and 9 and 9 leave the tail empty.
  const Case cases[] = {
      {2, 2, "a b", "d e"},   {0, 1, "", "e"},         {3, 0, "a b c", ""},
      {3, 3, "a b c", "d e"}, {9, 9, "a b c d e", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.head << " " << c.tail);
    StreamEnds ends = stream.ends(c.head, c.tail);
    EXPECT_EQ(exact_tokens(TokenStream(ends.head)), c.first);
    EXPECT_EQ(exact_tokens(TokenStream(ends.tail)), c.last);
    EXPECT_EQ(ends.size, 5u);
    EXPECT_EQ(ends.whole(), c.head + c.tail >= 5);
  }
  EXPECT_TRUE(TokenStream().ends(1, 1).whole());
}

// A source that serves the ends of a level by themselves, as the compiler
// bridge does: `children` trees named t0, t1, ...
class EndsSource : public LazyTreeSource {
 public:
  explicit EndsSource(size_t children) : children_(children) {}
  Vec<TokenTree> load_children(uint32_t) override {
    ++whole_loads;
    Vec<TokenTree> all;
    for (size_t i = 0; i < children_; ++i) all.push_back(tree(i));
    return all;
  }
  StreamEnds load_ends(uint32_t, size_t head, size_t tail) override {
    ++end_loads;
    StreamEnds ends;
    ends.size = children_;
    for (size_t i = 0; i < children_ && i < head; ++i)
      ends.head.push_back(tree(i));
    // Caps the tail at what the head left over. With 4 children and 3 wanted at each end, one
    // remains, so the tail starts at index 3 and holds just `t3`.
    const size_t rest = children_ - ends.head.size();
    for (size_t i = children_ - std::min(tail, rest); i < children_; ++i) {
      ends.tail.push_back(tree(i));
    }
    return ends;
  }
  int whole_loads = 0;
  int end_loads = 0;

 private:
  static TokenTree tree(size_t i) {
    return TokenTree::ident("t" + std::to_string(i), Span());
  }
  size_t children_;
};

TEST(TokenStream, EndsOfAnUnreadStreamLeaveTheRestUnread) {
  EndsSource source(1000);
  TokenStream stream = TokenStream::lazy(&source, 1);
  StreamEnds ends = stream.ends(2, 3);
  EXPECT_EQ(exact_tokens(TokenStream(ends.head)), "t0 t1");
  EXPECT_EQ(exact_tokens(TokenStream(ends.tail)), "t997 t998 t999");
  EXPECT_FALSE(ends.whole());
  EXPECT_FALSE(stream.is_loaded());
  EXPECT_EQ(source.whole_loads, 0);
  // Asking for the size of an unread stream loads all of it, hence the single whole load counted
  // next.
  EXPECT_EQ(stream.size(), 1000u);  // reading it all still works
  EXPECT_EQ(source.whole_loads, 1);
  // Once read, the ends come from the contents.
  EXPECT_EQ(exact_tokens(TokenStream(stream.ends(1, 1).tail)), "t999");
  EXPECT_EQ(source.end_loads, 1);
}

TEST(TokenStream, EndsThatAreTheWholeStreamAreNotKeptAsItsContents) {
  // The ends are an outline, whose texts a source may leave out: the
  // contents are read in full when they are needed, once.
  EndsSource source(4);
  TokenStream stream = TokenStream::lazy(&source, 1);
  StreamEnds ends = stream.ends(3, 3);
  EXPECT_TRUE(ends.whole());
  EXPECT_EQ(exact_tokens(TokenStream(ends.head)), "t0 t1 t2");
  EXPECT_EQ(exact_tokens(TokenStream(ends.tail)), "t3");
  EXPECT_FALSE(stream.is_loaded());
  EXPECT_EQ(exact_tokens(stream), "t0 t1 t2 t3");
  EXPECT_EQ(exact_tokens(stream), "t0 t1 t2 t3");
  EXPECT_EQ(source.whole_loads, 1);
}

// Wraps from the inside out in a loop, so depth costs no call stack: a depth of 2 gives `a [a
// [x]]`.
TokenStream nest(size_t depth) {
  TokenStream inner(TokenTree::ident("x", Span()));
  for (size_t i = 0; i < depth; ++i) {
    inner = TokenStream(Vec<TokenTree>{
        TokenTree::ident("a", Span()),
        TokenTree::group(Delimiter::Bracket, inner, Span::from_id(5))});
  }
  return inner;
}

// Follows the second tree of each pair down until it reaches the lone `x`, whose level has size 1.
// It keeps only pointers into the stream, which must stay alive meanwhile.
size_t depth_of(const TokenStream& stream) {
  size_t depth = 0;
  const TokenStream* level = &stream;
  while (level->size() == 2 && (*level)[1].is_group()) {
    level = &(*level)[1].stream();
    ++depth;
  }
  return depth;
}

TEST(TokenStream, HundredThousandDeepTreeIsBuiltAndFreed) {
  constexpr size_t kDepth = 100000;
  TokenStream kept_middle;
  {
    TokenStream deep = nest(kDepth);
    EXPECT_EQ(depth_of(deep), kDepth);
    const TokenStream* level = &deep;
    for (size_t i = 0; i < kDepth / 2; ++i) level = &(*level)[1].stream();
    // `level` points into `deep`, so the copy has to be taken before the block ends.
    kept_middle = *level;
  }
  // Freeing the outer half left the shared inner half alone.
  EXPECT_EQ(depth_of(kept_middle), kDepth / 2);
}

TEST(TokenTree, AlteredTreesLoseTheirOrigin) {
  TokenTree t = TokenTree::punct(':', Spacing::Joint, Span()).with_origin(9);
  EXPECT_EQ(t.origin(), 9u);
  // Setting the spacing it already has changes nothing, so the origin stays; a real change of
  // spacing resets it to 0.
  EXPECT_EQ(t.with_spacing(Spacing::Joint).origin(), 9u);
  EXPECT_EQ(t.with_spacing(Spacing::Alone).origin(), 0u);
  EXPECT_EQ(t.with_span(Span::from_id(4)).origin(), 0u);
}

TEST(TokenStream, Concat) {
  TokenStream joined = concat({lex_ok("a b"), TokenStream(), lex_ok("(c)")});
  EXPECT_EQ(exact_tokens(joined), "a b ( c )");
}

TEST(Respan, EveryTreeAtEveryDepthGetsTheSpan) {
  TokenStream original = lex_ok("a::b(c, [d {e}]) 'f \"g\"");
  Span span = Span::from_id(424242);
  TokenStream moved = respan(original, span);
  EXPECT_EQ(exact_tokens(moved), exact_tokens(original));
  size_t count = 0;
  // A list of pending streams replaces recursion; the order of visits does not matter, as each
  // tree is checked on its own.
  std::vector<const TokenStream*> pending{&moved};
  while (!pending.empty()) {
    const TokenStream* s = pending.back();
    pending.pop_back();
    for (const TokenTree& t : *s) {
      EXPECT_EQ(t.span(), span);
      EXPECT_EQ(t.origin(), 0u);
      ++count;
      if (t.is_group()) pending.push_back(&t.stream());
    }
  }
  // Four trees in `a::b`, the parenthesized group, `c`, the comma, the bracket group, `d`, the
  // brace group, `e`, then `'`, `f` and the string.
  EXPECT_EQ(count, 14u);
  // `span_at` refers to the latest `lex_ok`, so no other source may be lexed between that call and
  // this line.
  EXPECT_EQ(original[0].span(), span_at(1, 1));  // the input is untouched
}

TEST(Respan, HundredThousandDeep) {
  constexpr size_t kDepth = 100000;
  TokenStream moved = respan(nest(kDepth), Span::from_id(8));
  EXPECT_EQ(depth_of(moved), kDepth);
  const TokenStream* level = &moved;
  for (size_t i = 0; i < kDepth; ++i) {
    // Stops at the first wrong span instead of reporting up to 100000 failures.
    ASSERT_EQ((*level)[1].span(), Span::from_id(8));
    level = &(*level)[1].stream();
  }
}

}  // namespace
}  // namespace kalmo
