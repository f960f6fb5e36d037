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

// The depth guards' limit on the deep thread. rustc itself overflows its
// stack between 1,000 and 5,000 levels of most constructs. A level opens
// one to five guards: `Fn()` sugar in generic arguments
// (`Box<dyn Fn(Box<dyn Fn(…)>)>`) five, associated type bindings and
// bounds four, parentheses in a const argument three, generic arguments
// and most patterns two (bench/deep_stack.cpp counts them). So every
// construct reads at least 1,200 levels deep, most of them 3,000 to 6,000.
inline constexpr int kDeepLimit = 6'000;

// The deep thread's stack. bench/deep_stack.cpp measures the stack that a
// guard level takes through the whole macro (parse, expansion, printing,
// the pattern cleaner, destroying the tree), 1,000 levels of each
// construct, g++ 12: at most 7.1 KiB as build.rs compiles the core (-O1
// and -Og), 10.9 KiB unoptimised (-O0), 15.8 KiB under AddressSanitizer at
// -O0 and 21.8 KiB under AddressSanitizer at -O1 (the sanitizer preset,
// whose inlining piles up red zones); generic arguments (`Vec<Vec<…>>`),
// bounds and qualified paths are the heaviest per guard. At the limit that
// is 128 MiB in the worst case measured; the reservation leaves four times
// that for constructs, compilers and platforms not measured. Only address space
// is reserved: the pages a run never reaches are never committed, and a run
// that never goes deep starts no thread.
inline constexpr std::size_t kDeepStackBytes = std::size_t{512} << 20;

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

// Runs `work` on a new thread with a stack of `kDeepStackBytes`, its depth
// guards limited to `kDeepLimit`, and waits for it. An exception that
// `work` throws is thrown again here. False when no thread could be
// started (or the platform has none): `work` did not run.
bool run_deeply(FunctionRef work);

// On a thread that `run_deeply` started: runs `call` on the thread that
// waits for it and returns once it has run, throwing what `call` threw.
// On any other thread: runs `call` here.
void on_calling_thread(FunctionRef call);

// True on a thread that `run_deeply` started.
bool on_deep_thread();

}  // namespace kalmo
