#pragma once

// Input nested deeper than the depth guards allow on the caller's stack
// (`syntax::DepthGuard::kLimit`) is read again on a thread of its own, whose
// stack is large enough for `kDeepLimit` levels. The calling thread waits
// for it and meanwhile runs whatever the deep thread hands it through
// `on_calling_thread`: the compiler answers requests for a group's contents
// only on the thread that called the macro.

#include <cstddef>
#include <type_traits>
#include <utility>

namespace kalmo {

// The highest limit of the depth guards on a deep thread. rustc itself
// overflows its stack between 1,000 and 5,000 levels of most constructs. A
// level opens one to five guards: `Fn()` sugar in generic arguments
// (`Box<dyn Fn(Box<dyn Fn(…)>)>`) five, associated type bindings and
// bounds four, parentheses in a const argument three, generic arguments
// and most patterns two (bench/deep_stack.cpp counts them). So every
// construct reads at least 1,200 levels deep, most of them 3,000 to 6,000.
// How much of that a run gets depends on the stack it can have
// (lib/deep_attempts.h).
inline constexpr int kDeepLimit = 6'000;

// A borrowed callable: no allocation, valid while the callable lives.
class FunctionRef {
 public:
  template <class F, class = std::enable_if_t<
                         !std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f)  // NOLINT: converts like a function pointer
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* object) {
          (*static_cast<std::remove_reference_t<F>*>(object))();
        }) {}

  void operator()() const { call_(object_); }

 private:
  void* object_;
  void (*call_)(void*);
};

// Runs `work` on a new thread with `stack_bytes` of stack, its depth guards
// limited to `limit`, and waits for it. An exception that `work` throws is
// thrown again here. False when no thread could be started (no room for
// its stack, or a platform without threads): `work` did not run. The
// caller sees to it that the stack holds `limit` levels.
bool run_deeply(FunctionRef work, int limit, std::size_t stack_bytes);

// On a thread that `run_deeply` started: runs `call` on the thread that
// waits for it and returns once it has run, throwing what `call` threw.
// On any other thread: runs `call` here.
void on_calling_thread(FunctionRef call);

// True on a thread that `run_deeply` started.
bool on_deep_thread();

}  // namespace kalmo
