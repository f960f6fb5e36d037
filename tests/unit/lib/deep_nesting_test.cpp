// Deep nesting: every construct of a function head or a pattern expands
// 1,000 levels deep on the deep thread, 100,000 levels fail cleanly or pass
// through, and the deep thread hands back results, exceptions and the
// compiler's requests as the calling thread would see them.

#include "lib/deep_nesting.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "deep_constructs.h"
#include "lib/deep_attempts.h"
#include "lib/macro_table.h"
#include "support/syntax/parse_forms.h"
#include "support/tokens/printer.h"
#include "syntax/depth_guard.h"
#include "syntax/parse.h"
#include "syntax/pat.h"
#include "syntax/ty.h"
#include "test_support.h"

namespace kalmo {
namespace {

using syntax::DepthGuard;
using testing::Construct;
using testing::Place;

MacroId macro_for(const Construct& c) {
  return c.place == Place::CleanedPat ? MacroId::SelectPrivCleanPattern
                                      : MacroId::Main;
}

// The messages of the `compile_error! { "…" }` invocations at the top
// level of `output`, read without printing it.
std::vector<std::string> errors_in(const TokenStream& output) {
  std::vector<std::string> messages;
  for (size_t i = 0; i + 2 < output.size(); ++i) {
    if (output[i].is_ident() && output[i].text() == "compile_error" &&
        output[i + 2].is_group(Delimiter::Brace) &&
        output[i + 2].stream().size() == 1) {
      std::string_view literal = output[i + 2].stream()[0].text();
      messages.emplace_back(literal.substr(1, literal.size() - 2));
    }
  }
  return messages;
}

std::string without_spaces(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (!std::isspace(static_cast<unsigned char>(ch))) out += ch;
  }
  return out;
}

// A deep run at the highest limit, on the stack it needs.
bool run_at_the_top(FunctionRef work) {
  return run_deeply(work, kDeepLimit, deep_stack_bytes(kDeepLimit));
}

bool has_word(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !std::isalnum(text[at - 1]);
    const size_t end = at + word.size();
    const bool ends = end == text.size() || !std::isalnum(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

TEST(DeepNesting, EveryConstructExpandsAThousandLevelsDeep) {
  for (const Construct& c : testing::kConstructs) {
    SCOPED_TRACE(c.name);
    TokenStream input = lex_ok(testing::deep_source(c, 1000));
    Expansion expansion = expand_macro(macro_for(c), TokenStream(), input);
    ASSERT_FALSE(expansion.aborted());
    EXPECT_EQ(errors_in(expansion.tokens()), std::vector<std::string>{});
    const std::string output = print_tokens(expansion.tokens());
    if (c.place == Place::CleanedPat) {
      EXPECT_FALSE(has_word(output, "ref"));
      EXPECT_FALSE(has_word(output, "mut"));
    } else {
      // The nest is in the generated function as it was written.
      EXPECT_NE(
          without_spaces(output).find(without_spaces(testing::nest(c, 1000))),
          std::string::npos);
    }
  }
}

// Past the deep thread's limit every construct fails cleanly or passes
// through: 20,000 levels of each (over three times the limit in guards),
// and 100,000 of a type, a parameter pattern and a cleaned pattern.
TEST(DeepNesting, FarTooDeepFailsCleanlyOrPassesThrough) {
  struct Depth {
    const Construct* construct;
    int levels;
  };
  std::vector<Depth> cases;
  for (const Construct& c : testing::kConstructs) cases.push_back({&c, 20'000});
  for (const char* name :
       {"generic arguments", "tuple struct patterns", "cleaned tuples"}) {
    for (const Construct& c : testing::kConstructs) {
      if (std::string(c.name) == name) cases.push_back({&c, 100'000});
    }
  }
  for (const Depth& d : cases) {
    const Construct& c = *d.construct;
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(d.levels));
    TokenStream input = lex_ok(testing::deep_source(c, d.levels));
    Expansion expansion = expand_macro(macro_for(c), TokenStream(), input);
    ASSERT_FALSE(expansion.aborted());
    if (c.place == Place::CleanedPat) {
      // Too deep to clean: the very input comes back.
      EXPECT_EQ(expansion.tokens().trees().data(), input.trees().data());
      continue;
    }
    const std::vector<std::string> errors = errors_in(expansion.tokens());
    // A block in a const argument is never read; everything else is
    // refused at the deep thread's limit.
    if (std::string(c.name) == "const generic parentheses") {
      EXPECT_EQ(errors, std::vector<std::string>{});
    } else {
      EXPECT_EQ(errors, std::vector<std::string>{"nesting is too deep"});
    }
  }
}

// An option's value nested at any depth is refused as that option's
// value, not by the parser.
TEST(DeepNesting, DeepOptionValueGetsTheOptionsMessage) {
  for (int levels : {3, 1'000, 100'000}) {
    SCOPED_TRACE(levels);
    const std::string values[] = {
        testing::repeat("(", levels) + "1" + testing::repeat(")", levels),
        testing::repeat("-", levels) + "1",
    };
    for (const std::string& value : values) {
      TokenStream args =
          lex_ok("flavor = \"multi_thread\", worker_threads = " + value +
                 ", start_paused = true");
      Expansion expansion =
          expand_macro(MacroId::Main, args, lex_ok("async fn main() {}"));
      const TokenStream& out = expansion.tokens();
      EXPECT_EQ(errors_in(out), std::vector<std::string>{"Must be a literal"});
      // It spans the value: from its first tree (args[6], after
      // `flavor = "multi_thread", worker_threads =`) to its last.
      size_t last = 6;
      while (!args[last + 1].is_punct(',')) ++last;
      const size_t n = out.size();
      ASSERT_GE(n, 4u);
      EXPECT_EQ(out[n - 3].span(), args[6].span());     // `compile_error`
      EXPECT_EQ(out[n - 1].span(), args[last].span());  // `{ … }`
    }
  }
}

// The cleaner removes binding modes at every level of a deep pattern, and
// keeps everything else as it was.
TEST(DeepNesting, CleanerReachesTheInnermostLevel) {
  std::string nested, expected;
  for (int i = 0; i < 1000; ++i) {
    nested += "Some((ref a" + std::to_string(i) + ", ";
    expected += "Some((a" + std::to_string(i) + ", ";
  }
  nested += "ref mut x";
  expected += "x";
  for (int i = 0; i < 1000; ++i) {
    nested += "))";
    expected += "))";
  }
  Expansion expansion = expand_macro(MacroId::SelectPrivCleanPattern,
                                     TokenStream(), lex_ok(nested));
  EXPECT_TRUE(print_tokens(expansion.tokens()) ==
              print_tokens(lex_ok(expected)));
}

// On the deep thread the parsers themselves read 1,000 levels and print
// them back; on the calling thread they stop at the small limit.
TEST(DeepNesting, ParsersGoDeepOnlyOnTheDeepThread) {
  const std::string type =
      testing::repeat("Vec<&[(", 1000) + "u8" + testing::repeat(",)]>", 1000);
  const std::string pat =
      testing::repeat("&[(", 1000) + "x" + testing::repeat(",)]", 1000);
  TokenStream type_tokens = lex_ok(type);
  TokenStream pat_tokens = lex_ok(pat);
  EXPECT_FALSE(syntax::parse_all(type_tokens, syntax::parse_type).ok());
  EXPECT_FALSE(syntax::parse_all(pat_tokens, syntax::parse_pat).ok());

  std::string printed_type, printed_pat;
  ASSERT_TRUE(run_at_the_top([&] {
    auto ty = syntax::parse_all(type_tokens, syntax::parse_type);
    if (ty.ok()) printed_type = print_tokens(to_token_stream(ty.value()));
    auto p = syntax::parse_all(pat_tokens, syntax::parse_pat);
    if (p.ok()) printed_pat = print_tokens(to_token_stream(p.value()));
  }));
  EXPECT_TRUE(printed_type == print_tokens(type_tokens));
  EXPECT_TRUE(printed_pat == print_tokens(pat_tokens));
}

TEST(DeepThread, RunsWithItsOwnDepthCountAndLimit) {
  DepthGuard outer;  // opened here, not counted there
  int limit_seen = 0;
  bool deep = false;
  ASSERT_TRUE(run_at_the_top([&] {
    deep = on_deep_thread();
    // Open guards until one is refused: the count starts from zero.
    std::vector<std::unique_ptr<DepthGuard>> guards;
    do {
      guards.push_back(std::make_unique<DepthGuard>());
    } while (!guards.back()->exceeded());
    limit_seen = static_cast<int>(guards.size()) - 1;
  }));
  EXPECT_TRUE(deep);
  EXPECT_FALSE(on_deep_thread());
  EXPECT_EQ(limit_seen, kDeepLimit);
  EXPECT_FALSE(outer.exceeded());
}

TEST(DeepThread, ExceptionsComeBackToTheCaller) {
  EXPECT_THROW(run_at_the_top([] { throw std::runtime_error("lost"); }),
               std::runtime_error);
  EXPECT_THROW(run_at_the_top([] { throw std::bad_alloc(); }), std::bad_alloc);
  // The depth count is back to zero after a throw.
  ASSERT_TRUE(run_at_the_top([] {
    DepthGuard guard;
    EXPECT_FALSE(guard.exceeded());
  }));
}

TEST(DeepThread, CallsForTheCallerRunOnTheCallingThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id deep_id, served_id;
  int calls = 0;
  bool rethrown = false;
  ASSERT_TRUE(run_at_the_top([&] {
    deep_id = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i) {
      on_calling_thread([&] {
        served_id = std::this_thread::get_id();
        ++calls;
      });
    }
    try {
      on_calling_thread([] { throw std::runtime_error("from the caller"); });
    } catch (const std::runtime_error&) {
      rethrown = true;
    }
  }));
  EXPECT_NE(deep_id, caller);
  EXPECT_EQ(served_id, caller);
  EXPECT_EQ(calls, 100);
  EXPECT_TRUE(rethrown);
  // Elsewhere the call runs in place.
  on_calling_thread([&] { served_id = std::this_thread::get_id(); });
  EXPECT_EQ(served_id, caller);
}

}  // namespace
}  // namespace kalmo
