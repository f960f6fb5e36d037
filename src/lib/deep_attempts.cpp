/*
 * Reruns the work on deep threads, raising the limit when a depth guard refuses and lowering it
 * when no thread starts.
 */
#include "lib/deep_attempts.h"

#include "syntax/depth_guard.h"

namespace kalmo {

namespace {

class PlatformThreads final : public DeepThreads {
 public:
  bool run(FunctionRef work, int limit, std::size_t stack_bytes) override {
    return run_deeply(work, limit, stack_bytes);
  }
};

}  // namespace

DeepThreads& platform_threads() {
  static PlatformThreads threads;
  return threads;
}

DeepOutcome run_deep_enough(FunctionRef work, DeepThreads& threads) {
  int limit = kFirstDeepLimit;
  bool stack_refused = false;
  for (;;) {
    bool refused = false;
    auto counted = [&] {
      // Read inside the callable, so the count is taken on the thread that does the work.
      const unsigned before = syntax::DepthGuard::refusals();
      work();
      refused = syntax::DepthGuard::refusals() != before;
    };
    if (!threads.run(counted, limit, deep_stack_bytes(limit))) {
      // Less stack may still do, and less is all there is.
      if (limit <= kLeastDeepLimit) return DeepOutcome::NoThread;
      stack_refused = true;
      // From 6000 this gives 3000, 1500, 750, 375, then 256.
      limit = limit / 2 > kLeastDeepLimit ? limit / 2 : kLeastDeepLimit;
      continue;
    }
    if (!refused) return DeepOutcome::Expanded;
    // A higher limit already failed to get its stack, so raising it again could loop.
    if (stack_refused) return DeepOutcome::NoThread;
    if (limit == kDeepLimit) return DeepOutcome::TooDeep;
    limit = kDeepLimit;
  }
}

}  // namespace kalmo
