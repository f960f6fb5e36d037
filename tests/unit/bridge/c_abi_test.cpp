/*
 * Calls kalmo_macros_expand with serialized token levels and checks what crosses the C boundary:
 * the status, the payload and which group contents the core asked for. In most tests a
 * FakeCompiler numbers and serializes the trees, expand() makes the call and copies the answer
 * out, and received() turns the bytes back into trees. Tree numbers run on from the arguments to
 * the input, so expectations that name a tree by number depend on that sending order. The fault
 * tests instead use handwritten bytes, a scripted loader or null pointers, to reach errors that
 * well-formed trees would not cause.
 */
#include "bridge/c_abi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "fake_compiler.h"
#include "lib/deep_nesting.h"
#include "lib/macro_table.h"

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

constexpr uint32_t index_of(MacroId id) { return static_cast<uint32_t>(id); }

// Owns a copy of the payload, so it stays valid after the core's buffer has been released.
struct Answer {
  int32_t status;
  Vec<uint8_t> bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

Answer expand(uint32_t index, const Vec<uint8_t>& args,
              const Vec<uint8_t>& input, void* context, KalmoLoadGroup load) {
  KalmoBuffer out{nullptr, 0};
  int32_t status =
      kalmo_macros_expand(index, args.data(), args.size(), input.data(),
                          input.size(), context, load, &out);
  Answer answer{status, {}};
  // The copy has to come before kalmo_macros_free, which gives the buffer back. An answer without
  // data leaves `bytes` empty.
  if (out.data != nullptr) answer.bytes.assign(out.data, out.data + out.size);
  kalmo_macros_free(out);
  return answer;
}

// Sends `args` then `input` as the Rust crate does and runs the macro.
Answer expand(FakeCompiler& compiler, MacroId macro, const TokenStream& args,
              const TokenStream& input) {
  // Numbers are given out in sending order and an empty stream uses none. With empty arguments the
  // first top-level input tree is therefore number 1, which several tests below count on.
  Vec<uint8_t> args_level = compiler.send(args);
  Vec<uint8_t> input_level = compiler.send(input);
  return expand(index_of(macro), args_level, input_level, &compiler,
                &FakeCompiler::load_group);
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed decode is
// recorded and gives an empty stream, so a caller that expects empty output still fails through
// the checks made here.
TokenStream received(const FakeCompiler& compiler, const Answer& answer) {
  EXPECT_EQ(answer.status, KALMO_STATUS_TOKENS) << answer.text();
  std::string error;
  auto stream = compiler.receive(answer.bytes, error);
  EXPECT_TRUE(stream) << error;
  return stream ? *stream : TokenStream();
}

TEST(CAbi, OutputEnumLooksOnlyAtTheTopLevelOfItsFirstGroup) {
  FakeCompiler compiler;
  // ( _ (a (b)) [c] ) rest (more)
  TokenStream input({
      group(Delimiter::Parenthesis,
            {id("_"),
             group(Delimiter::Parenthesis,
                   {id("a"), group(Delimiter::Parenthesis, {id("b")})}),
             group(Delimiter::Bracket, {id("c")})}),
      id("rest"),
      group(Delimiter::Parenthesis, {id("more")}),
  });
  Answer answer =
      expand(compiler, MacroId::SelectPrivDeclareOutputEnum, {}, input);
  TokenStream output = received(compiler, answer);
  // The first group holds three trees, `_`, `(a (b))` and `[c]`, so there are three variants, _0
  // to _2. What a tree contains does not matter, only that it is there.
  EXPECT_EQ(dump(output),
            "pub ( super ) enum Out < _0 , _1 , _2 > { _0 ( _0 ) , _1 ( _1 ) "
            ", _2 ( _2 ) , Disabled , } pub ( super ) type Mask = u8 ;");
  // Only the first group's own level was asked for; its nested groups and
  // the trailing group never were.
  EXPECT_EQ(compiler.requests(), std::vector<uint32_t>{1});
}

// Both the arguments and the item contain a group, so the empty request list at the end shows that
// neither was opened. In the expected dump every token carries @0, the call site, and none points
// at the user's code.
TEST(CAbi, FixedErrorEntriesAnswerAtTheCallSiteWithoutReadingTheItem) {
  struct Case {
    MacroId macro;
    const char* message;
  };
  for (Case c : {Case{MacroId::MainFail,
                      "\"The #[kalmo::main] macro requires rt or "
                      "rt-multi-thread.\""},
                 Case{MacroId::TestFail,
                      "\"The #[kalmo::test] macro requires rt or "
                      "rt-multi-thread.\""}}) {
    SCOPED_TRACE(c.message);
    FakeCompiler compiler;
    TokenStream args({id("flavor"), punct('='), lit("\"nope\""),
                      group(Delimiter::Parenthesis, {id("x")})});
    TokenStream item(
        {id("struct"), id("S"),
         group(Delimiter::Brace, {id("a"), punct(':'), id("u8")})});
    TokenStream output =
        received(compiler, expand(compiler, c.macro, args, item));
    EXPECT_EQ(dump(output, /*with_spans=*/true),
              std::string(":~@0 :@0 core@0 :~@0 :@0 compile_error@0 !@0 {@0 ") +
                  c.message + "@0 }");
    EXPECT_TRUE(compiler.requests().empty());
  }
}

TEST(CAbi, AbortGivesExactlyTheMessage) {
  Vec<TokenTree> too_many;
  // One tree more than the 64 that the message allows.
  for (int i = 0; i < 65; ++i) too_many.push_back(id("_"));
  struct Case {
    TokenStream input;
    const char* message;
  };
  // The second case has a usable group, but not as its first tree, and must be refused like empty
  // input.
  std::vector<Case> cases = {
      {TokenStream(), "unexpected macro input"},
      {TokenStream({id("x"), group(Delimiter::Parenthesis, {})}),
       "unexpected macro input"},
      {TokenStream({lit("3")}), "unexpected macro input"},
      {TokenStream(group(Delimiter::Brace, too_many)),
       "up to 64 branches supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(dump(c.input));
    FakeCompiler compiler;
    Answer answer =
        expand(compiler, MacroId::SelectPrivDeclareOutputEnum, {}, c.input);
    EXPECT_EQ(answer.status, KALMO_STATUS_ABORT);
    // Compared whole, not searched: an abort message carries no prefix, unlike the internal errors
    // tested below.
    EXPECT_EQ(answer.text(), c.message);
  }
}

// Answers every request for group contents the same scripted way.
struct ScriptedLoader {
  int32_t status = 0;
  Vec<uint8_t> reply;
  // Gives a null pointer while still reporting the reply's size and the scripted status, so that a
  // loader claiming success without data can be tried.
  bool null_data = false;

  static int32_t load(void* context, uint32_t, uint32_t, uint32_t,
                      const uint8_t** data, size_t* size) {
    // The pointer handed out refers to this object's own vector, so the loader has to outlive the
    // expansion that uses it.
    auto* self = static_cast<ScriptedLoader*>(context);
    *data = self->null_data ? nullptr : self->reply.data();
    *size = self->reply.size();
    return self->status;
  }
};

// Each case breaks one thing and keeps the rest valid, so the expected message can come only from
// that fault. The failing loader, for instance, still supplies a valid empty level, which leaves
// its status of -1 as the reason for refusal.
TEST(CAbi, BridgeFaultsAreInternalErrorsWithAClearMessage) {
  // One parenthesis group, number 1, whose contents are not included. The output enumeration needs
  // those contents, so this input forces a call to the loader.
  const Vec<uint8_t> group_input =
      Bytes().u32(1).entry(Tag::Group, 0, false, 1).get();
  const Vec<uint8_t> empty_level = Bytes().u32(0).get();
  const uint32_t declare = index_of(MacroId::SelectPrivDeclareOutputEnum);

  struct Case {
    const char* name;
    uint32_t macro_index;
    Vec<uint8_t> args;
    Vec<uint8_t> input;
    ScriptedLoader loader;
    bool no_loader;
    const char* message;
  };
  // Truncated input is three bytes, too short for the four-byte count. The corrupted arguments go
  // to MainFail, whose normal answer does not depend on them, which shows that they are decoded
  // all the same. 0xFFFFFFFF also has the bits of KALMO_FALLBACK set and must still be refused as
  // an unknown macro.
  std::vector<Case> cases = {
      {"loader fails", declare, empty_level, group_input,
       ScriptedLoader{-1, empty_level, false}, false, "did not supply"},
      {"no loader",
       declare,
       empty_level,
       group_input,
       {},
       true,
       "did not supply"},
      {"loader gives no data", declare, empty_level, group_input,
       ScriptedLoader{0, empty_level, true}, false, "did not supply"},
      {"loader gives a corrupted level", declare, empty_level, group_input,
       ScriptedLoader{0, Bytes().u32(1).u32(42).u32(7).u32(0).get(), false},
       false, "unknown tag"},
      {"loader gives a truncated level", declare, empty_level, group_input,
       ScriptedLoader{0, Bytes().u32(1).entry(Tag::Ident, 0, false, 9, 3).get(),
                      false},
       false, "identifier"},
      {"truncated input",
       declare,
       empty_level,
       Bytes().u8(1).u8(0).u8(0).get(),
       {},
       false,
       "truncated"},
      {"corrupted arguments",
       index_of(MacroId::MainFail),
       Bytes().u32(1).entry(Tag::Punct, 'a', false, 1).get(),
       empty_level,
       {},
       false,
       "punctuation"},
      {"unknown macro index",
       8,
       empty_level,
       empty_level,
       {},
       false,
       "unknown macro"},
      {"huge macro index",
       0xFFFFFFFF,
       empty_level,
       empty_level,
       {},
       false,
       "unknown macro"},
  };
  // Not const, because the loader inside the case is passed on as a plain void* context.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Answer answer = expand(c.macro_index, c.args, c.input, &c.loader,
                           c.no_loader ? nullptr : &ScriptedLoader::load);
    EXPECT_EQ(answer.status, KALMO_STATUS_INTERNAL_ERROR);
    // rfind with position 0 can match only at the very start, so this tests for a prefix without
    // searching the whole text.
    EXPECT_EQ(answer.text().rfind("kalmo_macros: internal error: ", 0), 0u)
        << answer.text();
    EXPECT_NE(answer.text().find(c.message), std::string::npos)
        << answer.text();
  }
}

TEST(CAbi, MissingBuffersAreRejectedWithoutTouchingThem) {
  KalmoBuffer out{nullptr, 0};
  // The arguments claim 12 bytes at a null pointer, so the size alone must not lead to a read.
  EXPECT_EQ(
      kalmo_macros_expand(0, nullptr, 12, nullptr, 0, nullptr, nullptr, &out),
      KALMO_STATUS_INTERNAL_ERROR);
  EXPECT_NE(std::string(reinterpret_cast<char*>(out.data), out.size)
                .find("missing token buffer"),
            std::string::npos);
  // An error message is an allocated payload like any other and is released the same way, after
  // the check above has read it.
  kalmo_macros_free(out);
  // Without an output buffer there is nowhere to put a message, so the status alone has to report
  // the error.
  EXPECT_EQ(
      kalmo_macros_expand(0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr),
      KALMO_STATUS_INTERNAL_ERROR);
}

TEST(CAbi, InputThatComesBackUnchangedIsSentAsReferences) {
  FakeCompiler compiler;
  // A top-level or-pattern is not one pattern: the cleaner returns it as it
  // is, and so the compiler gets its own trees back by number.
  TokenStream input({
      id("Ok"),
      group(Delimiter::Parenthesis, {id("ref"), id("v")}),
      punct('|'),
      id("Err"),
      group(Delimiter::Parenthesis, {id("ref"), id("v")}),
  });
  Answer answer = expand(compiler, MacroId::SelectPrivCleanPattern, {}, input);
  ASSERT_EQ(answer.status, KALMO_STATUS_TOKENS) << answer.text();
  // The five top-level trees are numbered 1 to 5 in order, and the groups' inner trees do not
  // appear because a group goes back whole.
  EXPECT_EQ(wire::describe_output(answer.bytes),
            "ref:1 ref:2 ref:3 ref:4 ref:5");
  // Both `ref` words must still be there: a cleaned pattern would have lost them.
  EXPECT_EQ(dump(received(compiler, answer)), dump(input));
}

// Asked again after the compiler side could not build an answer, an
// attribute macro gives the function alone, whatever its arguments, built
// for a current-thread runtime without options; the others give nothing.
TEST(CAbi, FallbackGivesTheFunctionAloneOrNothing) {
  const TokenStream item({id("async"), id("fn"), id("f"),
                          group(Delimiter::Parenthesis, {}),
                          group(Delimiter::Brace, {id("work")})});
  // These arguments ask for the opposite of the fallback's runtime, so any trace of them in the
  // output would show that they were used.
  const TokenStream args({id("flavor"), punct('='), lit("\"multi_thread\""),
                          punct(','), id("worker_threads"), punct('='),
                          lit("2")});
  for (MacroId macro :
       {MacroId::Main, MacroId::MainRt, MacroId::Test, MacroId::TestRt,
        MacroId::MainFail, MacroId::SelectPrivCleanPattern}) {
    SCOPED_TRACE(index_of(macro));
    FakeCompiler compiler;
    Vec<uint8_t> args_level = compiler.send(args);
    Vec<uint8_t> input_level = compiler.send(item);
    // The fallback request is a flag combined with the macro index, so the core has to separate
    // the two before it looks up the macro.
    Answer answer = expand(index_of(macro) | KALMO_FALLBACK, args_level,
                           input_level, &compiler, &FakeCompiler::load_group);
    std::string output = dump(received(compiler, answer));
    if (macro == MacroId::MainFail ||
        macro == MacroId::SelectPrivCleanPattern) {
      // received() has already checked for the tokens status, so an empty dump here means a valid
      // answer with no trees, not an error.
      EXPECT_EQ(output, "");
      continue;
    }
    EXPECT_NE(output.find("fn f ( )"), std::string::npos) << output;
    EXPECT_NE(output.find("new_current_thread"), std::string::npos) << output;
    EXPECT_EQ(output.find("worker_threads"), std::string::npos) << output;
    EXPECT_EQ(output.find("compile_error"), std::string::npos) << output;
  }
}

// `async fn f() { s0(); … tail_call ( … ) }`: `statements` calls, then a
// last statement of `tail_size` trees after `tail_call`.
TokenStream entry_item(size_t statements, size_t tail_size,
                       bool inner_attr = false) {
  Vec<TokenTree> body;
  if (inner_attr) {
    // Builds `#![allow(warnings)]`, which has to stand at the head of the body to count as an
    // inner attribute.
    body = {
        punct('#'), punct('!'),
        group(Delimiter::Bracket,
              {id("allow"), group(Delimiter::Parenthesis, {id("warnings")})})};
  }
  // Each statement is three trees, a name, an empty argument list and a semicolon, so 500
  // statements make 1,500 trees before the tail.
  for (size_t i = 0; i < statements; ++i) {
    body.push_back(id("s" + std::to_string(i)));
    body.push_back(group(Delimiter::Parenthesis, {}));
    body.push_back(punct(';'));
  }
  body.push_back(id("tail_call"));
  // tail_size counts `tail_call` itself: 1 adds no group, 2 adds one and 40 adds 39. Writing i + 1
  // < tail_size, not i < tail_size - 1, keeps a size of 0 from wrapping round.
  for (size_t i = 0; i + 1 < tail_size; ++i) {
    body.push_back(group(Delimiter::Parenthesis, {id("x")}));
  }
  return TokenStream({id("async"), id("fn"), id("f"),
                      group(Delimiter::Parenthesis, {}),
                      group(Delimiter::Brace, std::move(body))});
}

// Reading only the head and tail keeps the cost of a long body down, but it works only if the last
// statement starts within the tail and no inner attribute has to be moved. The cases cover both
// exceptions.
TEST(CAbi, AnEntryAttributeReadsOnlyTheEndsOfABodyWithoutInnerAttributes) {
  struct Case {
    const char* name;
    size_t statements;
    size_t tail_size;
    bool inner_attr;
    bool reads_whole_body;
  };
  const Case cases[] = {
      {"long body", 500, 2, false, false},
      {"short body", 2, 1, false, false},
      {"last statement longer than the end read", 50, 40, false, true},
      {"inner attribute", 500, 2, true, true},
      // Its ends are all of it, but as an outline without texts: the
      // attribute is read from the whole body.
      {"short body with an inner attribute", 1, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCompiler compiler;
    const TokenStream item =
        entry_item(c.statements, c.tail_size, c.inner_attr);
    Answer answer = expand(compiler, MacroId::Main, {}, item);
    TokenStream output = received(compiler, answer);
    const uint32_t body_id = 5;  // after the empty argument list
    ASSERT_TRUE(compiler.sent(body_id).is_group(Delimiter::Brace));
    // A body of which only the ends were fetched is not expected in requests(); its number there
    // stands for a read of the whole contents.
    const bool read_whole =
        std::find(compiler.requests().begin(), compiler.requests().end(),
                  body_id) != compiler.requests().end();
    EXPECT_EQ(read_whole, c.reads_whole_body);
    // The generated runtime call starts at the last statement's first tree.
    const TokenTree* kalmo = nullptr;
    // Searches the output with an explicit stack for the generated `kalmo` path. The pointer found
    // refers into `output`, which must stay alive for the checks below.
    std::vector<const TokenStream*> work{&output};
    while (!work.empty() && kalmo == nullptr) {
      const TokenStream* level = work.back();
      work.pop_back();
      for (const TokenTree& tree : *level) {
        if (tree.is_keyword("kalmo")) kalmo = &tree;
        // Only groups the core made have origin 0. Skipping the others keeps the search out of the
        // user's trees, where a match would prove nothing about generated code, and avoids loading
        // their contents.
        if (tree.is_group() && tree.origin() == 0)
          work.push_back(&tree.stream());
      }
    }
    ASSERT_NE(kalmo, nullptr) << dump(output);
    ASSERT_NE(kalmo->span().id(), 0u);
    // The span's number leads back to the tree the compiler sent, so this proves that the
    // generated call points at the first tree of the last statement even when the body was never
    // read whole.
    EXPECT_EQ(compiler.sent(kalmo->span().id()).text(), "tail_call");
    // The body itself goes back by reference unless it had to change.
    const std::string entries = " " + wire::describe_output(answer.bytes) + " ";
    const bool body_by_reference =
        entries.find(" ref:" + std::to_string(body_id) + " ") !=
        std::string::npos;
    // An inner attribute comes out as an outer one, without the `!`, so that body has to be
    // rebuilt and can no longer go back by number.
    EXPECT_EQ(body_by_reference, !c.inner_attr);
    if (c.inner_attr) {
      EXPECT_NE(dump(output).find("# [ allow ( warnings ) ]"),
                std::string::npos)
          << dump(output);
    }
  }
}

TEST(CAbi, DeepInputIsReadOnlyAsFarAsTheCoreLooks) {
  FakeCompiler compiler;
  // Far deeper than any parser goes: the pattern cleaner gives up at the
  // deep thread's depth limit (two guards a level) and hands the input
  // back whole.
  TokenStream input = testing::nested_parens(100'000, TokenStream(id("x")));
  Answer answer = expand(compiler, MacroId::SelectPrivCleanPattern, {}, input);
  ASSERT_EQ(answer.status, KALMO_STATUS_TOKENS) << answer.text();
  EXPECT_EQ(wire::describe_output(answer.bytes), "ref:1");
  // Two guards a level mean that half the limit is the number of levels that can be entered, and
  // one more request is allowed at the edge. The bound depends on the limit, not on the 100,000
  // levels of the input.
  EXPECT_LE(compiler.requests().size(), size_t{kDeepLimit} / 2 + 1);
}

// A deep expansion runs on a thread of its own, but the compiler is asked
// for the groups' contents on the thread that called the macro only.
TEST(CAbi, DeepExpansionAsksTheCompilerOnTheCallingThread) {
  struct Watch {
    FakeCompiler compiler;
    // Set when the object is built, in the test body, which is also the thread that makes the call
    // below.
    std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0;
    // Counts loads from a foreign thread instead of failing on the spot, so the expansion can
    // finish and the test reports the total.
    static int32_t load(void* context, uint32_t origin, uint32_t head,
                        uint32_t tail, const uint8_t** data, size_t* size) {
      auto* self = static_cast<Watch*>(context);
      if (std::this_thread::get_id() != self->caller) ++self->elsewhere;
      return FakeCompiler::load_group(&self->compiler, origin, head, tail, data,
                                      size);
    }
  } watch;
  // (((…(ref x)…))) 1,000 deep: cleaned on the deep thread.
  TokenStream input =
      testing::nested_parens(1000, TokenStream({id("ref"), id("x")}));
  Vec<uint8_t> input_level = watch.compiler.send(input);
  // The arguments are zero bytes here, not a level with a count of 0, and the call is still
  // expected to succeed.
  Answer answer = expand(index_of(MacroId::SelectPrivCleanPattern), {},
                         input_level, &watch, &Watch::load);
  EXPECT_EQ(watch.elsewhere, 0);
  // The `ref` lies below 1,000 groups, and each of them must be opened to reach it, so fewer
  // requests would mean that the cleaner gave up early.
  EXPECT_GE(watch.compiler.requests().size(), 1000u);
  TokenStream output = received(watch.compiler, answer);
  const TokenStream* level = &output;
  // Steps down one group at a time and stops at any level that is not a single group. A wrong
  // shape then fails in the checks below instead of indexing into an empty stream.
  for (int i = 0; i < 1000 && level->size() == 1 && (*level)[0].is_group();
       ++i) {
    level = &(*level)[0].stream();
  }
  ASSERT_EQ(level->size(), 1u);
  // At the bottom `ref x` has become `x`, so the cleaning did reach the innermost level and the
  // input was not just handed back.
  EXPECT_EQ(dump(*level), dump(TokenStream({id("x")})));
}

}  // namespace
}  // namespace kalmo
