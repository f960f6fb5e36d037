#pragma once

// How deep a deep run goes, and on how much stack. Nothing tells ahead how
// many guard levels an input needs, so a run starts at a third of the
// highest limit, enough for 1,000 levels of the constructs that open two
// guards a level, and goes again at the highest limit only when a guard
// still refuses: the stack reserved follows the depth that the input turned
// out to need, not the most any input could. Where a stack cannot be had (an
// address-space limit, memory in use by other threads), the run is tried again
// with half of it; if even the smallest cannot be had, the expansion says that
// no thread could be started rather than that the input is too deep.

#include <cstddef>

#include "lib/deep_nesting.h"

namespace kalmo {

// The stack that one guard level takes at most through the whole macro
// (parse, expansion, printing, the pattern cleaner), as bench/deep_stack.cpp
// measures it over 1,000 levels of every construct with g++ 12: 7.1 KiB
// optimised as build.rs compiles the core (-O1 and -Og), 10.9 KiB
// unoptimised, 15.8 KiB under AddressSanitizer at -O0 and 21.8 KiB at -O1
// (the sanitizer preset, whose inlining piles up red zones). Generic
// arguments, bounds and qualified paths are the heaviest per guard. The
// figures below round those up; a compiler that tells neither its
// optimisation nor its sanitizer gets the unoptimised one.
#if defined(__SANITIZE_ADDRESS__)
#define KALMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALMO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KALMO_ADDRESS_SANITIZER)
inline constexpr std::size_t kStackBytesPerGuard = std::size_t{22} << 10;
#elif defined(__OPTIMIZE__)
inline constexpr std::size_t kStackBytesPerGuard = std::size_t{15} << 9;
#else
inline constexpr std::size_t kStackBytesPerGuard = std::size_t{11} << 10;
#endif

// The limit of a first deep run, and the least a retry goes down to. On
// 1,000 levels of every construct (callgrind, -Og), a first run at 512
// levels would cost 17 % more instructions than this one, which costs
// 18 % more than a single run at the highest limit would.
inline constexpr int kFirstDeepLimit = 2'048;
inline constexpr int kLeastDeepLimit = 256;

// The stack of a deep thread whose guards stop at `limit`: twice the
// measured figure per guard, for constructs, compilers and platforms not
// measured, and a MiB for the frames around the parse. Only address space
// is reserved: pages a run never reaches are never committed.
constexpr std::size_t deep_stack_bytes(int limit) {
  return (std::size_t{1} << 20) +
         2 * kStackBytesPerGuard * static_cast<std::size_t>(limit);
}

// Starts the threads of deep runs; tests stand in for the platform.
class DeepThreads {
 public:
  // As `run_deeply`: false when no such thread could be started.
  virtual bool run(FunctionRef work, int limit, std::size_t stack_bytes) = 0;

 protected:
  ~DeepThreads() = default;
};

// `run_deeply` itself.
DeepThreads& platform_threads();

enum class DeepOutcome {
  // The last run needed no more depth than it had.
  Expanded,
  // Even `kDeepLimit` levels were not enough: the input is too deep.
  TooDeep,
  // No thread with the stack that the input needs could be started: the
  // last run, if any, was refused at a lower limit.
  NoThread,
};

// Runs `work` on deep threads of `threads`, deeper each time while one of
// its depth guards refuses, until it needs no more or `kDeepLimit` is
// reached. `work` may run several times; its last run's result counts.
DeepOutcome run_deep_enough(FunctionRef work,
                            DeepThreads& threads = platform_threads());

}  // namespace kalmo
