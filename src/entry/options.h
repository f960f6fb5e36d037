#pragma once

// The options of `main` and `test`, one row each: the name written in the
// attribute, the setter that reads the option's literal into a
// `Configuration`, and the runtime flavors the option applies to. Messages
// that list the options list them in the table's order.

#include <cstdint>
#include <initializer_list>

#include "builder/result.h"
#include "entry/configuration.h"
#include "entry/runtime_flavor.h"
#include "syntax/lit.h"
#include "tokens/inline_once.h"
#include "tokens/optional.h"
#include "tokens/span.h"
#include "tokens/str.h"

namespace kalmo::entry {

class FlavorSet {
 public:
  constexpr FlavorSet(std::initializer_list<RuntimeFlavor> flavors) {
    for (RuntimeFlavor flavor : flavors) bits_ |= bit(flavor);
  }

  constexpr bool contains(RuntimeFlavor flavor) const {
    return (bits_ & bit(flavor)) != 0;
  }

  // The first flavor of the set, in declaration order: the one a message
  // proposes when an option meets a flavor it does not apply to.
  KALMO_INLINE_ONCE constexpr RuntimeFlavor first() const {
    for (RuntimeFlavor flavor :
         {RuntimeFlavor::CurrentThread, RuntimeFlavor::MultiThread,
          RuntimeFlavor::Local}) {
      if (contains(flavor)) return flavor;
    }
    return RuntimeFlavor::CurrentThread;
  }

 private:
  static constexpr uint8_t bit(RuntimeFlavor flavor) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(flavor));
  }

  uint8_t bits_ = 0;
};

// Indexes `kOptions`.
enum class OptionId : uint8_t {
  Flavor,
  WorkerThreads,
  StartPaused,
  Crate,
  UnhandledPanic,
};

struct OptionRow {
  OptionId id;
  // As written in the attribute (after lower-casing) and in messages.
  Str name;
  // Reads the option's literal; every error stands at `span`.
  Status (Configuration::*set)(syntax::Lit literal, Span span);
  // With any other flavor, `Configuration::build` refuses the option.
  FlavorSet flavors;
};

inline constexpr FlavorSet kEveryFlavor = {RuntimeFlavor::CurrentThread,
                                           RuntimeFlavor::MultiThread,
                                           RuntimeFlavor::Local};

inline constexpr OptionRow kOptions[] = {
    {OptionId::Flavor, "flavor", &Configuration::set_flavor, kEveryFlavor},
    {OptionId::WorkerThreads,
     "worker_threads",
     &Configuration::set_worker_threads,
     {RuntimeFlavor::MultiThread}},
    {OptionId::StartPaused,
     "start_paused",
     &Configuration::set_start_paused,
     {RuntimeFlavor::CurrentThread, RuntimeFlavor::Local}},
    {OptionId::Crate, "crate", &Configuration::set_crate_name, kEveryFlavor},
    {OptionId::UnhandledPanic,
     "unhandled_panic",
     &Configuration::set_unhandled_panic,
     {RuntimeFlavor::CurrentThread, RuntimeFlavor::Local}},
};

constexpr const OptionRow& option(OptionId id) {
  return kOptions[static_cast<uint8_t>(id)];
}

// The row of the option called `name` (lower case), if there is one.
Optional<OptionId> find_option(Str name);

// "`flavor`, `worker_threads`, …": every option's name in table order.
Str option_names();

// The text that names `flavor` in the `flavor` option.
Str flavor_name(RuntimeFlavor flavor);

}  // namespace kalmo::entry
