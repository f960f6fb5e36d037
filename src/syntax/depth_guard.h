#pragma once

// The bound on the nesting that the recursive parsers read, with the
// per-thread count of its refusals that `lib/deep_nesting` reads.

#include "syntax/cursor.h"

namespace kalmo::syntax {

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

}  // namespace kalmo::syntax

// Opens a `DepthGuard` for the rest of the enclosing grammar function, and
// returns its refusal at `cursor` from the function when the limit is
// crossed. Every recursive grammar function starts with it.
#define KALMO_GUARD_DEPTH(cursor)                      \
  const ::kalmo::syntax::DepthGuard kalmo_depth_guard; \
  if (kalmo_depth_guard.exceeded())                    \
  return ::kalmo::syntax::DepthGuard::error(cursor)
