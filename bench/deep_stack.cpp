// Measures what the deep thread's stack must hold (lib/deep_attempts.h):
// for each construct that nests in a function head or a pattern, how many
// depth guards one level opens and how many bytes of stack one level
// takes, through the whole macro (parse, expansion, printing, destroying).
//
//   build/kalmo-deep-stack [LEVELS]      (default 1,000 levels)
//
// Each macro call runs on a thread whose stack this program allocates and
// fills with a pattern beforehand; the lowest overwritten byte afterwards
// is the depth the stack reached. Build it at the optimisation level and
// with the sanitizers to measure (the asan preset builds it too).

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "entry/driver.h"
#include "select/clean_pattern.h"
#include "support/tokens/lexer.h"
#include "support/tokens/printer.h"
#include "support/tokens/source_map.h"
#include "syntax/depth_guard.h"
#include "unit/deep_constructs.h"

namespace {

using namespace kalmo;
using testing::Construct;
using testing::kConstructs;

constexpr size_t kStackBytes = size_t{1} << 30;
constexpr unsigned char kPaint = 0xa5;

struct Job {
  std::function<void()> work;
};

void* run_job(void* job) {
  static_cast<Job*>(job)->work();
  return nullptr;
}

// Runs `work` on a painted stack; returns the bytes of stack it used.
size_t measure(void* stack, const std::function<void()>& work,
               bool paint = true) {
  if (paint) std::memset(stack, kPaint, kStackBytes);
  Job job{work};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, kStackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, run_job, &job) != 0) {
    std::perror("pthread_create");
    std::exit(1);
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  if (!paint) return 0;
  const unsigned char* bytes = static_cast<const unsigned char*>(stack);
  size_t untouched = 0;
  while (untouched < kStackBytes && bytes[untouched] == kPaint) ++untouched;
  return kStackBytes - untouched;
}

struct Outcome {
  bool clean = false;  // no error in the output
  unsigned refusals = 0;
};

Outcome expand(const Construct& c, int levels, int limit) {
  SourceMap map("deep.rs");
  const std::string source = testing::deep_source(c, levels);
  const bool cleaning = c.place == testing::Place::CleanedPat;
  LexResult lexed = lex(source, map);
  const TokenStream* input = lexed.ok() ? &lexed.tokens() : nullptr;
  if (input == nullptr) {
    std::fprintf(stderr, "%s: does not lex\n", c.name);
    std::exit(1);
  }
  syntax::DepthGuard::Deeper deeper(limit);
  const unsigned before = syntax::DepthGuard::refusals();
  TokenStream output = cleaning ? select::clean_pattern_macro(*input)
                                : entry::main(TokenStream(), *input, true);
  Outcome outcome;
  outcome.refusals = syntax::DepthGuard::refusals() - before;
  const std::string text = print_tokens(output);
  outcome.clean = text.find("compile_error") == std::string::npos &&
                  (!cleaning || text.find("ref") == std::string::npos);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const int levels = argc > 1 ? std::atoi(argv[1]) : 1000;
  void* stack = std::aligned_alloc(4096, kStackBytes);
  if (stack == nullptr) return 1;
  // A shallow nest costs the frames around the parse.
  size_t base = measure(stack, [&] { expand(kConstructs[0], 1, 1 << 30); });
  std::printf("%d levels; %zu bytes of stack around the parse\n", levels, base);
  std::printf("%-28s %8s %12s %12s\n", "construct", "guards", "bytes/level",
              "bytes/guard");
  for (const Construct& c : kConstructs) {
    Outcome outcome;
    size_t used = measure(stack, [&] { outcome = expand(c, levels, 1 << 30); });
    if (!outcome.clean || outcome.refusals != 0) {
      std::printf("%-28s does not expand cleanly\n", c.name);
      continue;
    }
    // The least limit under which the nest still expands: the guards open
    // at its deepest point.
    int low = 1, high = 64 * levels;
    while (low < high) {
      int mid = low + (high - low) / 2;
      Outcome o;
      measure(
          stack, [&] { o = expand(c, levels, mid); }, false);
      if (o.refusals == 0) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    const double per_level = double(used - base) / levels;
    std::printf("%-28s %8.2f %12.0f %12.0f\n", c.name, double(low) / levels,
                per_level, per_level * levels / low);
  }
  std::free(stack);
}
