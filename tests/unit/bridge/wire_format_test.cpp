#include "bridge/wire_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/token_check.h"
#include "fake_compiler.h"

namespace kalmo {
namespace {

using testing::Bytes;
using testing::dump;
using testing::FakeCompiler;
using testing::group;
using testing::id;
using testing::lit;
using testing::punct;
using wire::Tag;

// Every kind of tree, raw identifiers, both spacings and every delimiter,
// nested and empty groups.
TokenStream sample_stream() {
  return TokenStream({
      id("fn"),
      id("type", /*raw=*/true),
      punct(':', Spacing::Joint),
      punct(':'),
      punct('\''),
      lit("\"text with \\\" quote\""),
      lit("1_000u64"),
      group(Delimiter::Parenthesis,
            {id("a"), group(Delimiter::Bracket, {lit("'c'")})}),
      group(Delimiter::Brace, {}),
      group(Delimiter::Bracket, {punct('#')}),
      group(Delimiter::None, {id("x"), punct('+'), id("y")}),
      punct(';'),
  });
}

Vec<TokenTree> decode(const Vec<uint8_t>& bytes, LazyTreeSource* source) {
  Vec<TokenTree> trees;
  const char* error = nullptr;
  EXPECT_TRUE(
      wire::decode_level(bytes.data(), bytes.size(), source, trees, error))
      << error;
  return trees;
}

TEST(WireFormat, LevelRoundTripKeepsEveryTreeAndNumbersItsOrigin) {
  FakeCompiler compiler;
  TokenStream original = sample_stream();
  TokenStream decoded(decode(compiler.send(original), &compiler));

  ASSERT_EQ(decoded.size(), original.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    const uint32_t expected_id = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(decoded[i].origin(), expected_id) << i;
    EXPECT_EQ(decoded[i].span().id(), expected_id) << i;
    EXPECT_EQ(decoded[i].kind(), original[i].kind()) << i;
  }
  EXPECT_TRUE(decoded[1].is_raw());
  EXPECT_EQ(decoded[1].text(), "type");
  EXPECT_EQ(decoded[2].spacing(), Spacing::Joint);
  EXPECT_EQ(decoded[3].spacing(), Spacing::Alone);
  EXPECT_EQ(decoded[10].delimiter(), Delimiter::None);
  // Nothing below the top level has been asked for yet.
  EXPECT_TRUE(compiler.requests().empty());
  EXPECT_FALSE(decoded[7].stream().is_loaded());

  // Reading the groups pulls their levels in on demand.
  EXPECT_EQ(dump(decoded), dump(original));
  EXPECT_EQ(compiler.requests(), (std::vector<uint32_t>{8, 14, 9, 10, 11}));
}

TEST(WireFormat, UnchangedInputTreesGoBackAsReferences) {
  FakeCompiler compiler;
  TokenStream decoded(decode(compiler.send(sample_stream()), &compiler));

  std::string expected;
  for (uint32_t i = 1; i <= decoded.size(); ++i) {
    expected += (i > 1 ? " ref:" : "ref:") + std::to_string(i);
  }
  EXPECT_EQ(wire::describe_output(wire::encode_output(decoded)), expected);
  // A reference does not look inside the group it hands back.
  EXPECT_TRUE(compiler.requests().empty());

  std::string error;
  auto back = compiler.receive(wire::encode_output(decoded), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(dump(*back, true), dump(sample_stream(), true));
}

TEST(WireFormat, OutputKeepsItsTreesInOrderWithSpansAndReferences) {
  FakeCompiler compiler;
  TokenStream input(decode(
      compiler.send(TokenStream({id("x"), lit("7"), punct('-')})), nullptr));
  // New trees, a reused input tree, and input trees that were altered:
  // an altered tree is written out with the input tree's span.
  TokenStream output({
      TokenTree::group(
          Delimiter::Brace,
          TokenStream({TokenTree::ident("r", Span::call_site(),
                                        /*raw=*/true),
                       input[1], input[0].with_span(Span::from_id(3))}),
          Span::from_id(2)),
      input[2].with_spacing(Spacing::Joint),
      TokenTree::group(Delimiter::None, TokenStream(), Span::call_site()),
  });
  EXPECT_EQ(wire::describe_output(wire::encode_output(output)),
            "{@2 r#r@0 ref:2 x@3 } -~@3 \xC2\xAB@0 \xC2\xBB");
}

TEST(WireFormat, EncodeLevelWritesTheCompilersFormat) {
  TokenStream level({
      TokenTree::ident("self", Span::from_id(1), /*raw=*/false),
      TokenTree::punct('&', Spacing::Joint, Span::from_id(2)),
      TokenTree::literal("b'a'", Span::from_id(3)),
      TokenTree::group(Delimiter::Bracket, TokenStream({id("hidden")}),
                       Span::from_id(4)),
  });
  Bytes expected;
  expected.u32(4);
  expected.entry(Tag::Ident, 0, false, 1, 4);
  expected.entry(Tag::Punct, '&', true, 2);
  expected.entry(Tag::Literal, 0, false, 3, 4);
  expected.entry(Tag::Group, 2, false, 4);
  expected.raw("self").raw("b'a'");
  EXPECT_EQ(wire::encode_level(level), expected.get());
}

TEST(WireFormat, EmptyStreams) {
  EXPECT_EQ(wire::encode_level(TokenStream()), Bytes().u32(0).get());
  Vec<uint8_t> empty_output = wire::encode_output(TokenStream());
  EXPECT_EQ(empty_output, Bytes().u32(0).u32(0).u32(0).get());
  std::string error_text;
  EXPECT_TRUE(wire::well_formed_output(empty_output, error_text)) << error_text;

  Vec<TokenTree> trees{id("stale")};
  const char* error = nullptr;
  Vec<uint8_t> empty_level = Bytes().u32(0).get();
  EXPECT_TRUE(wire::decode_level(empty_level.data(), empty_level.size(),
                                 nullptr, trees, error));
  EXPECT_TRUE(trees.empty());

  // A group with no contents comes back as an empty stream when loaded.
  FakeCompiler compiler;
  TokenStream decoded(decode(
      compiler.send(TokenStream(group(Delimiter::Brace, {}))), &compiler));
  EXPECT_TRUE(decoded[0].stream().empty());
  EXPECT_EQ(compiler.requests(), std::vector<uint32_t>{1});
}

TEST(WireFormat, DeepOutputIsEncodedWithoutRecursion) {
  constexpr size_t kDepth = 100'000;
  TokenStream deep = testing::nested_parens(kDepth, TokenStream(id("core")));
  Vec<uint8_t> bytes = wire::encode_output(deep);
  // The header, an opener and a closer per level, the ident, one text.
  EXPECT_EQ(bytes.size(), 4 * (2 + 3 * (2 * kDepth + 1) + 2) + 4);

  FakeCompiler compiler;
  std::string error;
  auto back = compiler.receive(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(testing::nesting_depth(*back), kDepth);
}

struct MalformedCase {
  const char* name;
  Vec<uint8_t> bytes;
  const char* message;
};

std::vector<MalformedCase> malformed_cases() {
  return {
      {"empty buffer", {}, "truncated"},
      {"truncated count", Bytes().u8(1).u8(0).get(), "truncated"},
      {"bad tag", Bytes().u32(1).u32(9).u32(1).u32(0).get(), "unknown tag"},
      {"level tag in a level",
       Bytes().u32(1).entry(Tag::Level, 0, false, 1).get(), "unknown tag"},
      {"reference in a level",
       Bytes().u32(1).entry(Tag::Reference, 0, false, 1).get(), "unknown tag"},
      {"truncated identifier text",
       Bytes().u32(1).entry(Tag::Ident, 0, false, 1, 5).raw("ab").get(),
       "identifier"},
      {"empty identifier", Bytes().u32(1).entry(Tag::Ident, 0, false, 1).get(),
       "identifier"},
      {"truncated literal text",
       Bytes().u32(1).entry(Tag::Literal, 0, false, 1, 1000).raw("12").get(),
       "literal"},
      {"empty literal", Bytes().u32(1).entry(Tag::Literal, 0, false, 1).get(),
       "literal"},
      {"letter as punctuation",
       Bytes().u32(1).entry(Tag::Punct, 'a', false, 1).get(), "punctuation"},
      {"zero byte as punctuation",
       Bytes().u32(1).entry(Tag::Punct, 0, false, 1).get(), "punctuation"},
      {"count too large",
       Bytes().u32(1000).entry(Tag::Punct, ';', false, 1).get(),
       "count exceeds"},
      {"huge count", Bytes().u32(0xFFFFFFFF).get(), "count exceeds"},
      {"fewer trees than counted",
       Bytes()
           .u32(2)
           .entry(Tag::Literal, 0, false, 1, 10)
           .raw("1234567890")
           .get(),
       "count exceeds"},
      {"bad delimiter", Bytes().u32(1).entry(Tag::Group, 4, false, 1).get(),
       "group"},
      {"zero id for a group",
       Bytes().u32(1).entry(Tag::Group, 0, false, 0).get(), "group"},
      {"trailing bytes",
       Bytes().u32(1).entry(Tag::Punct, ';', false, 1).u8(0).get(),
       "trailing bytes"},
      {"text beyond the texts of the trees",
       Bytes().u32(1).entry(Tag::Ident, 0, false, 1, 2).raw("abc").get(),
       "trailing bytes"},
  };
}

TEST(WireFormat, MalformedLevelsAreRejectedWithAMessage) {
  for (const MalformedCase& c : malformed_cases()) {
    SCOPED_TRACE(c.name);
    FakeCompiler compiler;
    Vec<TokenTree> trees;
    const char* error = nullptr;
    EXPECT_FALSE(wire::decode_level(c.bytes.data(), c.bytes.size(), &compiler,
                                    trees, error));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find(c.message), std::string::npos) << error;
  }
}

// The ends of a level come as an outline: identifiers and literals without
// their texts. A text there, or a raw flag, is a fault.
TEST(WireFormat, EndsComeAsAnOutline) {
  const TokenStream trees({id("let"), punct(';'), lit("1"), id("x")});
  const Vec<uint8_t> outline =
      wire::frame_ends(9, wire::encode_level(trees, /*outline=*/true));
  StreamEnds ends;
  const char* error = nullptr;
  ASSERT_TRUE(wire::decode_ends(outline.data(), outline.size(), 1, 3, nullptr,
                                ends, error))
      << error;
  EXPECT_EQ(ends.size, 9u);
  ASSERT_EQ(ends.head.size(), 1u);
  ASSERT_EQ(ends.tail.size(), 3u);
  EXPECT_TRUE(ends.head[0].is_ident());
  EXPECT_EQ(ends.head[0].text(), "");
  EXPECT_TRUE(ends.tail[0].is_punct(';'));
  EXPECT_TRUE(ends.tail[1].is_literal());
  EXPECT_EQ(ends.tail[1].text(), "");

  Vec<uint8_t> raw =
      wire::frame_ends(1, wire::encode_level(TokenStream(id("type")), true));
  raw[4 + 4 + 2] |= 1;  // the raw flag of the one entry's first word
  for (const Vec<uint8_t>& bad :
       {wire::frame_ends(4, wire::encode_level(trees)), raw}) {
    EXPECT_FALSE(
        wire::decode_ends(bad.data(), bad.size(), 1, 3, nullptr, ends, error));
  }
}

TEST(WireFormat, EveryTruncationOfAValidLevelIsRejected) {
  FakeCompiler compiler;
  Vec<uint8_t> bytes = compiler.send(sample_stream());
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A copy of exactly `size` bytes, so reading past it is caught by
    // memory checkers.
    Vec<uint8_t> prefix(bytes.begin(), bytes.begin() + size);
    Vec<TokenTree> trees;
    const char* error = nullptr;
    EXPECT_FALSE(
        wire::decode_level(prefix.data(), prefix.size(), nullptr, trees, error))
        << size;
    EXPECT_TRUE(error != nullptr && *error != '\0') << size;
  }
}

TEST(WireFormat, CorruptedBytesAreEitherReadOrRejected) {
  FakeCompiler compiler;
  const Vec<uint8_t> bytes = compiler.send(sample_stream());
  for (size_t i = 0; i < bytes.size(); ++i) {
    for (uint8_t value : {0x00, 0x01, 0x03, 0x7F, 0xFF}) {
      Vec<uint8_t> corrupted = bytes;
      corrupted[i] = value;
      Vec<TokenTree> trees;
      const char* error = nullptr;
      if (!wire::decode_level(corrupted.data(), corrupted.size(), nullptr,
                              trees, error)) {
        EXPECT_TRUE(error != nullptr && *error != '\0') << i;
      }
    }
  }
}

}  // namespace
}  // namespace kalmo

namespace kalmo {
namespace {

// The encoder lets out only identifiers that the compiler takes, which the
// lexer's verdict on the same text tells independently.
TEST(WireFormat, OutputIdentifiersAreOnesTheCompilerTakes) {
  struct Case {
    const char* text;
    bool raw;
  };
  const Case cases[] = {
      {"x", false},
      {"_", false},
      {"_", true},
      {"self", false},
      {"self", true},
      {"Self", true},
      {"crate", true},
      {"super", true},
      {"r#x", false},
      {"fn", true},
      {"a1_b", false},
      {"1a", false},
      {"a-b", false},
      {"$crate", false},
      {"$crate", true},
      {"", false},
      {"\xC3\xA9t\xC3\xA9", false},
      {"\xE2\x80\xAE", false},
      {"a\xCC\x81", false},
      {"\xCC\x81", false},
  };
  for (const Case& c : cases) {
    const bool lexer =
        c.text == Str("$crate") ? !c.raw : acceptable_ident(c.text, c.raw);
    EXPECT_EQ(wire::compiler_takes_ident(c.text, c.raw), lexer)
        << c.text << (c.raw ? " (raw)" : "");
    TokenStream output(TokenTree::ident(c.text, Span::call_site(), c.raw));
    if (lexer) {
      EXPECT_NO_THROW(wire::encode_output(output)) << c.text;
    } else {
      EXPECT_THROW(wire::encode_output(output), wire::MalformedOutput)
          << c.text;
    }
  }
}

// A text goes out once however often it is used; identifiers and literals,
// raw and plain identifiers, keep texts of their own.
TEST(WireFormat, EachTextOfTheOutputIsWrittenOnce) {
  TokenStream output({
      id("body"),
      id("body"),
      id("body", /*raw=*/true),
      lit("1"),
      id("x"),
      group(Delimiter::Parenthesis, {id("body"), lit("1"), lit("1")}),
  });
  Vec<uint8_t> bytes = wire::encode_output(output);
  const std::string texts =
      "body"
      "body"
      "1"
      "x";
  EXPECT_EQ(wire::describe_output(bytes),
            "body@0 body@0 r#body@0 1@0 x@0 (@0 body@0 1@0 1@0 )");
  EXPECT_EQ(bytes.size(), 4 * (2 + 3 * 10 + 5) + texts.size());
  FakeCompiler compiler;
  std::string error;
  auto back = compiler.receive(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(dump(*back), dump(output));
}

// A numbered fixed word is found again by its number; the same text
// without one has an entry of its own, and both come back as they were.
TEST(WireFormat, NumberedWordsAreFoundByTheirNumber) {
  const Span span = Span::call_site();
  TokenStream output({
      TokenTree::static_ident("async", span, 7),
      id("async"),
      TokenTree::static_ident("body", span, 8),
      group(Delimiter::Parenthesis, {TokenTree::static_ident("async", span, 7),
                                     TokenTree::static_ident("body", span, 8)}),
  });
  Vec<uint8_t> bytes = wire::encode_output(output);
  uint32_t texts = 0;
  std::memcpy(&texts, bytes.data() + 4, 4);
  EXPECT_EQ(texts, 3u);  // the two numbered words, and `async` again
  EXPECT_EQ(wire::describe_output(bytes),
            "async@0 async@0 body@0 (@0 async@0 body@0 )");
  FakeCompiler compiler;
  std::string error;
  auto back = compiler.receive(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(dump(*back), dump(output));
}

TEST(WireFormat, OutputRefusesPunctuationAndEmptyLiterals) {
  for (char ch : {'a', '\0', '"', '(', '\\'}) {
    TokenStream output(TokenTree::punct(ch, Spacing::Alone, Span::call_site()));
    EXPECT_THROW(wire::encode_output(output), wire::MalformedOutput) << ch;
  }
  TokenStream empty_literal(TokenTree::literal("", Span::call_site()));
  EXPECT_THROW(wire::encode_output(empty_literal), wire::MalformedOutput);
}

}  // namespace
}  // namespace kalmo

namespace kalmo {
namespace {

TEST(WireFormat, TextsThatAreNotUtf8AreRefused) {
  struct Case {
    const char* bytes;
    bool utf8;
  };
  const Case cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xE2\x80\xAE", true},
      {"\xF0\x9F\xA6\x80", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\x80", false},
      {"\xC3", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xF5\x80\x80\x80", false},
      {"a\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire::valid_utf8(c.bytes), c.utf8)
        << ::testing::PrintToString(c.bytes);
    Vec<uint8_t> level = Bytes()
                             .u32(1)
                             .entry(wire::Tag::Literal, 0, false, 1,
                                    static_cast<uint32_t>(strlen(c.bytes)))
                             .raw(c.bytes)
                             .get();
    Vec<TokenTree> trees;
    const char* error = nullptr;
    EXPECT_EQ(
        wire::decode_level(level.data(), level.size(), nullptr, trees, error),
        c.utf8)
        << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace kalmo

namespace kalmo {
namespace {

// A string literal whose characters all stand for themselves goes out as
// its value (the compiler side makes it without lexing it); any other
// literal as its source text. Both come back as they were.
TEST(WireFormat, PlainStringsGoOutAsTheirValue) {
  TokenStream output({lit("\"a b\""), lit("\"a\\\"b\""), lit("\"\""),
                      lit("b\"x\""), lit("\"it's\""), lit("'c'")});
  Vec<uint8_t> bytes = wire::encode_output(output);
  const std::string texts =
      std::string("a b") + "\"a\\\"b\"" + "" + "b\"x\"" + "\"it's\"" + "'c'";
  EXPECT_EQ(bytes.size(), 4 * (2 + 3 * 6 + 7) + texts.size());
  EXPECT_EQ(wire::describe_output(bytes),
            "\"a b\"@0 \"a\\\"b\"@0 \"\"@0 b\"x\"@0 \"it's\"@0 'c'@0");
  FakeCompiler compiler;
  std::string error;
  auto back = compiler.receive(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(dump(*back), dump(output));
}

}  // namespace
}  // namespace kalmo

namespace kalmo {
namespace {

using testing::Bytes;
using testing::group;
using testing::id;
using wire::Tag;

// The levels of an output come innermost first, and the levels of a
// level's groups last group first, so that the compiler side finds the
// contents of each group, in order, on top of its stack of finished
// levels; texts are numbered in the order the entries use them.
TEST(WireFormat, OutputLevelsComeInnermostFirstAndLastGroupFirst) {
  TokenStream output({
      id("a"),
      group(Delimiter::Parenthesis,
            {id("b"), group(Delimiter::Bracket, {id("c")})}),
      group(Delimiter::Brace, {id("d")}),
  });
  const Vec<uint8_t> expected = Bytes()
                                    .u32(10)
                                    .u32(4)
                                    .entry(Tag::Level, 0, false, 0, 1)
                                    .entry(Tag::Ident, 0, false, 0, 0)
                                    .entry(Tag::Level, 0, false, 0, 1)
                                    .entry(Tag::Ident, 0, false, 0, 1)
                                    .entry(Tag::Level, 0, false, 0, 2)
                                    .entry(Tag::Ident, 0, false, 0, 2)
                                    .entry(Tag::Group, 2, false, 0)
                                    .entry(Tag::Ident, 0, false, 0, 3)
                                    .entry(Tag::Group, 0, false, 0)
                                    .entry(Tag::Group, 1, false, 0)
                                    .u32(0)
                                    .u32(1)
                                    .u32(2)
                                    .u32(3)
                                    .u32(4)
                                    .raw("dcba")
                                    .get();
  EXPECT_EQ(wire::encode_output(output), expected);
  EXPECT_EQ(wire::describe_output(expected),
            "a@0 (@0 b@0 [@0 c@0 ] ) {@0 d@0 }");
}

// An empty group has no level of its own: its entry says it is empty.
TEST(WireFormat, EmptyGroupsHaveNoLevel) {
  TokenStream output({
      id("a"),
      group(Delimiter::Parenthesis, {}),
      group(Delimiter::Brace, {id("b"), group(Delimiter::Bracket, {})}),
  });
  const Vec<uint8_t> expected = Bytes()
                                    .u32(6)
                                    .u32(2)
                                    .entry(Tag::Level, 0, false, 0, 2)
                                    .entry(Tag::Ident, 0, false, 0, 0)
                                    .entry(Tag::Group, 2, true, 0)
                                    .entry(Tag::Ident, 0, false, 0, 1)
                                    .entry(Tag::Group, 0, true, 0)
                                    .entry(Tag::Group, 1, false, 0)
                                    .u32(0)
                                    .u32(1)
                                    .u32(2)
                                    .raw("ba")
                                    .get();
  EXPECT_EQ(wire::encode_output(output), expected);
  EXPECT_EQ(wire::describe_output(expected), "a@0 (@0 ) {@0 b@0 [@0 ] }");
  FakeCompiler compiler;
  std::string error;
  auto back = compiler.receive(expected, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(dump(*back), dump(output));
}

// An output whose levels and groups do not pair up is refused, as the
// compiler side refuses it.
TEST(WireFormat, OutputLevelsAndGroupsMustPairUp) {
  struct Case {
    const char* name;
    Vec<uint8_t> bytes;
    const char* message;
  };
  auto ident_a = [](Bytes b) {
    return b.u32(0).u32(1).raw("a").get();  // the offsets and the text
  };
  const Case cases[] = {
      {"group without a level",
       Bytes().u32(1).u32(0).entry(Tag::Group, 0, false, 0).u32(0).get(),
       "group without contents"},
      {"level without a group",
       Bytes().u32(1).u32(0).entry(Tag::Level, 0, false, 0, 0).u32(0).get(),
       "unclosed group"},
      {"empty group after a level",
       Bytes()
           .u32(2)
           .u32(0)
           .entry(Tag::Level, 0, false, 0, 0)
           .entry(Tag::Group, 0, true, 0)
           .u32(0)
           .get(),
       "unclosed group"},
      {"second group for one level",
       Bytes()
           .u32(3)
           .u32(0)
           .entry(Tag::Level, 0, false, 0, 0)
           .entry(Tag::Group, 0, false, 0)
           .entry(Tag::Group, 1, false, 0)
           .u32(0)
           .get(),
       "group without contents"},
      {"level beyond the entries",
       Bytes().u32(1).u32(0).entry(Tag::Level, 0, false, 0, 5).u32(0).get(),
       "level beyond the entries"},
      {"level inside a level",
       ident_a(Bytes()
                   .u32(3)
                   .u32(1)
                   .entry(Tag::Level, 0, false, 0, 2)
                   .entry(Tag::Level, 0, false, 0, 0)
                   .entry(Tag::Ident, 0, false, 0, 0)),
       "level inside a level"},
      {"level after the top level",
       ident_a(Bytes()
                   .u32(2)
                   .u32(1)
                   .entry(Tag::Ident, 0, false, 0, 0)
                   .entry(Tag::Level, 0, false, 0, 0)),
       "level inside a level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(wire::well_formed_output(c.bytes, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The same entries paired up are well formed.
  std::string error;
  EXPECT_TRUE(wire::well_formed_output(Bytes()
                                           .u32(2)
                                           .u32(0)
                                           .entry(Tag::Level, 0, false, 0, 0)
                                           .entry(Tag::Group, 0, false, 0)
                                           .u32(0)
                                           .get(),
                                       error))
      << error;
}

// The first word of an output entry of an identifier at call_site.
uint32_t ident_head(uint32_t flags) {
  return static_cast<uint32_t>(Tag::Ident) | flags;
}

// The first use of a text used again keeps its token; every later use
// copies it, naming it by its number among the kept texts, in the order
// the entries use them; a text used once is neither kept nor copied.
TEST(WireFormat, TextsUsedAgainAreKeptAndCopied) {
  TokenStream output({
      id("y"),
      id("once"),
      id("x"),
      id("y"),
      group(Delimiter::Parenthesis, {id("x"), id("y")}),
  });
  const Vec<uint8_t> expected =
      Bytes()
          .u32(8)
          .u32(3)
          // The group's level: x and y first, both used again.
          .entry(Tag::Level, 0, false, 0, 2)
          .u32(ident_head(wire::kKeepFlag))
          .u32(0)
          .u32(0)
          .u32(ident_head(wire::kKeepFlag))
          .u32(0)
          .u32(1)
          // The top level: y copied (kept second), `once`, x copied
          // (kept first), y copied, the group.
          .u32(ident_head(wire::kCopyFlag))
          .u32(0)
          .u32(1)
          .entry(Tag::Ident, 0, false, 0, 2)
          .u32(ident_head(wire::kCopyFlag))
          .u32(0)
          .u32(0)
          .u32(ident_head(wire::kCopyFlag))
          .u32(0)
          .u32(1)
          .entry(Tag::Group, 0, false, 0)
          .u32(0)
          .u32(1)
          .u32(2)
          .u32(6)
          .raw("xyonce")
          .get();
  EXPECT_EQ(wire::encode_output(output), expected);
  EXPECT_EQ(wire::describe_output(expected),
            "y@0 once@0 x@0 y@0 (@0 x@0 y@0 )");
  FakeCompiler compiler;
  std::string error;
  auto back = compiler.receive(expected, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(dump(*back), dump(output));
}

// The compiler side refuses a text used out of order, or a copy of a text
// it did not keep.
TEST(WireFormat, OutputTextUsesMustBeInOrderAndCopiesKept) {
  struct Case {
    const char* name;
    uint32_t first_head, first_text, second_head, second_text;
  };
  const Case cases[] = {
      {"a first use that skips a text", ident_head(0), 1, ident_head(0), 0},
      {"a text used twice without a copy", ident_head(0), 0, ident_head(0), 0},
      {"a copy of a text not kept", ident_head(0), 0,
       ident_head(wire::kCopyFlag), 0},
      {"a copy beyond the kept texts", ident_head(wire::kKeepFlag), 0,
       ident_head(wire::kCopyFlag), 1},
      {"a copy that keeps", ident_head(wire::kKeepFlag), 0,
       ident_head(wire::kCopyFlag | wire::kKeepFlag), 0},
  };
  auto output = [](uint32_t first_head, uint32_t first_text,
                   uint32_t second_head, uint32_t second_text) {
    return Bytes()
        .u32(2)
        .u32(2)
        .u32(first_head)
        .u32(0)
        .u32(first_text)
        .u32(second_head)
        .u32(0)
        .u32(second_text)
        .u32(0)
        .u32(1)
        .u32(2)
        .raw("ab")
        .get();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(wire::well_formed_output(
        output(c.first_head, c.first_text, c.second_head, c.second_text),
        error));
    EXPECT_NE(error.find("malformed identifier"), std::string::npos) << error;
  }
  // Kept and copied, or each used once, the same entries are well formed.
  std::string error;
  EXPECT_TRUE(wire::well_formed_output(
      output(ident_head(wire::kKeepFlag), 0, ident_head(wire::kCopyFlag), 0),
      error))
      << error;
  EXPECT_TRUE(wire::well_formed_output(
      output(ident_head(0), 0, ident_head(0), 1), error))
      << error;
}

}  // namespace
}  // namespace kalmo
