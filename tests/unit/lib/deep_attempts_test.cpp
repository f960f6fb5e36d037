// How deep a deep run goes and on how much stack: the runs grow with the
// depth the input needs, shrink when a stack cannot be had, and say so when
// no thread can be had at all.

#include "lib/deep_attempts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "deep_constructs.h"
#include "lib/macro_table.h"
#include "syntax/depth_guard.h"
#include "test_support.h"

// Real reservations are tried where the address space can be limited, and
// AddressSanitizer, which maps far more than it uses, does not run.
#if defined(__linux__) && !defined(KALMO_ADDRESS_SANITIZER)
#define KALMO_LIMITED_ADDRESS_SPACE 1
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kalmo {
namespace {

using syntax::DepthGuard;

TEST(DeepStack, HoldsTwiceTheMeasuredFigureAtEveryLimit) {
  for (int limit : {kLeastDeepLimit, kFirstDeepLimit, 2'048, kDeepLimit}) {
    SCOPED_TRACE(limit);
    EXPECT_GE(deep_stack_bytes(limit),
              2 * kStackBytesPerGuard * static_cast<size_t>(limit));
    EXPECT_LT(deep_stack_bytes(limit), deep_stack_bytes(limit + 1));
  }
  // Less than one reservation for every input took (512 MiB) in every
  // build, the first run a fraction of it.
  EXPECT_LE(deep_stack_bytes(kDeepLimit), size_t{300} << 20);
  EXPECT_LE(deep_stack_bytes(kFirstDeepLimit), size_t{100} << 20);
}

// Threads on the calling thread, whose stacks above `ceiling` cannot be
// had; they log every run asked for.
class FakeThreads final : public DeepThreads {
 public:
  explicit FakeThreads(size_t ceiling) : ceiling_(ceiling) {}

  struct Asked {
    int limit;
    bool started;
  };

  bool run(FunctionRef work, int limit, size_t stack_bytes) override {
    EXPECT_EQ(stack_bytes, deep_stack_bytes(limit));
    const bool started = stack_bytes <= ceiling_;
    asked_.push_back({limit, started});
    if (started) {
      DepthGuard::Deeper deeper(limit);
      work();
    }
    return started;
  }

  // "512 2048x 1024": the limits asked for, `x` where no thread started.
  std::string log() const {
    std::string out;
    for (const Asked& a : asked_) {
      if (!out.empty()) out += ' ';
      out += std::to_string(a.limit) + (a.started ? "" : "x");
    }
    return out;
  }

 private:
  size_t ceiling_;
  std::vector<Asked> asked_;
};

// Input that needs `levels` guards open at once (opened without
// recursion, so any limit is safe here).
struct NeedsLevels {
  int levels;
  int runs = 0;
  void operator()() {
    ++runs;
    std::vector<std::unique_ptr<DepthGuard>> guards;
    for (int i = 0; i < levels; ++i) {
      guards.push_back(std::make_unique<DepthGuard>());
    }
  }
};

TEST(DeepAttempts, GoDeeperUntilTheInputFitsAndRetrySmallerWithoutStack) {
  constexpr size_t kNoCeiling = ~size_t{0};
  struct Case {
    int levels;
    size_t ceiling = kNoCeiling;
    const char* asked;
    DeepOutcome outcome;
  };
  const Case cases[] = {
      {.levels = 300, .asked = "2048", .outcome = DeepOutcome::Expanded},
      {.levels = 2'048, .asked = "2048", .outcome = DeepOutcome::Expanded},
      {.levels = 2'049, .asked = "2048 6000", .outcome = DeepOutcome::Expanded},
      {.levels = 6'001, .asked = "2048 6000", .outcome = DeepOutcome::TooDeep},
      // Less stack than the depth wants: half of it, while it still fits.
      {.levels = 1'000,
       .ceiling = deep_stack_bytes(1'100),
       .asked = "2048x 1024",
       .outcome = DeepOutcome::Expanded},
      {.levels = 200,
       .ceiling = deep_stack_bytes(300),
       .asked = "2048x 1024x 512x 256",
       .outcome = DeepOutcome::Expanded},
      {.levels = 2'500,
       .ceiling = deep_stack_bytes(4'000),
       .asked = "2048 6000x 3000",
       .outcome = DeepOutcome::Expanded},
      // What fits in the stack that could be had is not enough.
      {.levels = 1'500,
       .ceiling = deep_stack_bytes(1'100),
       .asked = "2048x 1024",
       .outcome = DeepOutcome::NoThread},
      {.levels = 3'500,
       .ceiling = deep_stack_bytes(4'000),
       .asked = "2048 6000x 3000",
       .outcome = DeepOutcome::NoThread},
      // No stack at all.
      {.levels = 200,
       .ceiling = 0,
       .asked = "2048x 1024x 512x 256x",
       .outcome = DeepOutcome::NoThread},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels, " + c.asked);
    FakeThreads threads(c.ceiling);
    NeedsLevels work{c.levels};
    EXPECT_EQ(run_deep_enough(work, threads), c.outcome);
    EXPECT_EQ(threads.log(), c.asked);
  }
}

#if defined(KALMO_LIMITED_ADDRESS_SPACE)

// Bytes of address space this process has mapped.
size_t mapped_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
    std::abort();
  }
  std::fclose(statm);
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The messages of the `compile_error!`s at the top level of `out`.
std::vector<std::string> errors_in(const TokenStream& out) {
  std::vector<std::string> errors;
  for (size_t i = 0; i + 2 < out.size(); ++i) {
    if (out[i].is_ident() && out[i].text() == "compile_error") {
      const Str literal = out[i + 2].stream()[0].text();
      errors.emplace_back(literal.substr(1, literal.size() - 2));
    }
  }
  return errors;
}

// In a child process: expands `input` with room for `room` more bytes of
// address space; exits 0 when the output's errors are `expected`.
[[noreturn]] void expand_with_room(const TokenStream& input, size_t room,
                                   const std::vector<std::string>& expected) {
  rlimit limit;
  limit.rlim_cur = mapped_bytes() + room;
  limit.rlim_max = RLIM_INFINITY;
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  Expansion expansion = expand_macro(MacroId::Main, TokenStream(), input);
  const std::vector<std::string> errors = errors_in(expansion.tokens());
  for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
  std::_Exit(errors == expected ? 0 : 1);
}

TokenStream thousand_levels_of_generic_arguments() {
  for (const testing::Construct& c : testing::kConstructs) {
    if (std::string(c.name) == "generic arguments") {
      return lex_ok(testing::deep_source(c, 1'000));
    }
  }
  ADD_FAILURE() << "no construct of generic arguments";
  return TokenStream();
}

// Real reservations, in a process with little address space to spare: a
// run sized to the input's depth fits where one sized for any input does
// not, and without room for any thread the message says just that.
TEST(DeepAttempts, ThousandLevelsNeedOnlyTheirOwnStack) {
  const TokenStream input = thousand_levels_of_generic_arguments();
  // Two guards a level: the first run, 2,048 levels deep, reads it.
  const std::vector<std::string> none;
  const std::vector<std::string> no_thread = {std::string(kNoDeepThread)};
  const size_t room_for_2048 = deep_stack_bytes(2'048) + (size_t{32} << 20);
  ASSERT_LT(room_for_2048, size_t{512} << 20);
  EXPECT_EXIT(expand_with_room(input, room_for_2048, none),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(expand_with_room(input, size_t{2} << 20, no_thread),
              ::testing::ExitedWithCode(0), "");
}

#endif

}  // namespace
}  // namespace kalmo
