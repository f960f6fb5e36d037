#pragma once

// The options of one `main`/`test` call while its arguments are read, and
// the validated configuration that the code generation consumes.

#include <cstdint>
#include <type_traits>

#include "builder/result.h"
#include "entry/runtime_flavor.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "tokens/optional.h"
#include "tokens/span.h"
#include "tokens/str.h"

namespace kalmo::entry {

// Validated options: `worker_threads` only with the multi-thread flavor,
// `start_paused` and `unhandled_panic` only with the current-thread and
// local flavors, and the multi-thread flavor only where it is available.
struct FinalConfig {
  RuntimeFlavor flavor = RuntimeFlavor::CurrentThread;
  Optional<uint64_t> worker_threads;
  Optional<bool> start_paused;
  // The runtime library's path in the generated code; `kalmo` when absent.
  Optional<syntax::Path> crate_name;
  Optional<UnhandledPanic> unhandled_panic;
};
static_assert(std::is_trivially_copyable_v<FinalConfig>);

// The options of one macro call. Each option may be set once; `build`
// checks that they fit together.
class Configuration {
 public:
  template <typename T>
  struct Spanned {
    T value;
    Span span;
  };

  // `is_test`: for `test`/`test_rt`, whose default flavor is current-thread
  // (else multi-thread). `multi_thread_enabled`: false for `main_rt` and
  // `test_rt`, whose runtime lacks the multi-thread scheduler.
  Configuration(bool is_test, bool multi_thread_enabled);

  // "kalmo::test" or "kalmo::main", as the user writes the attribute.
  Str macro_name() const;

  // Each setter reads its option's literal; every error stands at `span`.
  Status set_flavor(syntax::Lit literal, Span span);
  Status set_worker_threads(syntax::Lit literal, Span span);
  Status set_start_paused(syntax::Lit literal, Span span);
  Status set_crate_name(syntax::Lit literal, Span span);
  Status set_unhandled_panic(syntax::Lit literal, Span span);

  // The first inconsistency among the options, or the final configuration.
  Result<FinalConfig> build() const;

 private:
  bool multi_thread_enabled_;
  RuntimeFlavor default_flavor_;
  Optional<RuntimeFlavor> flavor_;
  Optional<Spanned<uint64_t>> worker_threads_;
  Optional<Spanned<bool>> start_paused_;
  bool is_test_;
  Optional<syntax::Path> crate_name_;
  Optional<Spanned<UnhandledPanic>> unhandled_panic_;
};

}  // namespace kalmo::entry
