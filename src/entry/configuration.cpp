/*
 * Gathers the options of one attribute call through one setter per option, then checks them
 * against each other in `build`. A setter judges its own option alone: it refuses a second value,
 * reads the literal and stores the result. Whether an option fits the flavor waits for `build`,
 * because `flavor` may be written after the options that depend on it. Options with such a rule
 * are stored with their span, so that the late error can still point at them.
 */
#include "entry/configuration.h"

#include <utility>

#include "builder/macro_error.h"
#include "entry/literal_values.h"
#include "entry/options.h"
#include "tokens/text.h"

namespace kalmo::entry {

namespace {

// An option is set once: the second time, its literal is not examined.
Status unset_so_far(bool set, OptionId id, Span span) {
  // An empty `Status` is success.
  if (!set) return {};
  return MacroError::at(
      span, concat({"`", option(id).name, "` set multiple times."}));
}

// Whether the option `id`, given at `span`, fits `flavor`: refused, at its
// literal, when the flavor does not take it.
Status fits_flavor(OptionId id, Span span, RuntimeFlavor flavor,
                   Str macro_name) {
  // The row may list several flavors, but the message suggests only the one that `first()` gives.
  const OptionRow& row = option(id);
  if (row.flavors.contains(flavor)) return {};
  const Str wanted = flavor_name(row.flavors.first());
  return MacroError::at(
      span, concat({"The `", row.name, "` option requires the `", wanted,
                    "` runtime flavor. Use `#[", macro_name, "(flavor = \"",
                    wanted, "\")]`"}));
}

}  // namespace

// `default_flavor_` is computed from the parameter `is_test`: the member `is_test_` is declared
// later in the class and has no value yet at that point.
Configuration::Configuration(bool is_test, bool multi_thread_enabled)
    : multi_thread_enabled_(multi_thread_enabled),
      default_flavor_(is_test ? RuntimeFlavor::CurrentThread
                              : RuntimeFlavor::MultiThread),
      is_test_(is_test) {}

Str Configuration::macro_name() const {
  return is_test_ ? "kalmo::test" : "kalmo::main";
}

Status Configuration::set_flavor(syntax::Lit literal, Span span) {
  const OptionId id = OptionId::Flavor;
  KALMO_CHECK(unset_so_far(flavor_.has_value(), id, span));
  KALMO_TRY(Str text, parse_string(std::move(literal), span, option(id).name));
  ParsedOr<RuntimeFlavor> flavor = RuntimeFlavor::from_str(text);
  if (!flavor.ok()) return MacroError::at(span, flavor.take_message());
  // Stored without its span: when this flavor turns out to be unavailable, `build` reports that at
  // the call site.
  flavor_ = flavor.value();
  return {};
}

Status Configuration::set_worker_threads(syntax::Lit literal, Span span) {
  const OptionId id = OptionId::WorkerThreads;
  KALMO_CHECK(unset_so_far(worker_threads_.has_value(), id, span));
  KALMO_TRY(uint64_t count,
            parse_int(std::move(literal), span, option(id).name));
  // Zero reads as a valid integer, so it is refused here; a stored count is at least 1.
  if (count == 0) {
    return MacroError::at(span, "`worker_threads` may not be 0.");
  }
  worker_threads_ = Spanned<uint64_t>{count, span};
  return {};
}

Status Configuration::set_start_paused(syntax::Lit literal, Span span) {
  const OptionId id = OptionId::StartPaused;
  KALMO_CHECK(unset_so_far(start_paused_.has_value(), id, span));
  KALMO_TRY(bool paused, parse_bool(std::move(literal), span, option(id).name));
  // An explicit `false` is stored too. It counts as set, so a second `start_paused` is refused,
  // and so is the multi-thread flavor.
  start_paused_ = Spanned<bool>{paused, span};
  return {};
}

Status Configuration::set_crate_name(syntax::Lit literal, Span span) {
  const OptionId id = OptionId::Crate;
  KALMO_CHECK(unset_so_far(crate_name_.has_value(), id, span));
  // No span is kept, since `build` copies the path without checking it against the flavor.
  KALMO_TRY(crate_name_, parse_path(std::move(literal), span, option(id).name));
  return {};
}

Status Configuration::set_unhandled_panic(syntax::Lit literal, Span span) {
  const OptionId id = OptionId::UnhandledPanic;
  KALMO_CHECK(unset_so_far(unhandled_panic_.has_value(), id, span));
  KALMO_TRY(Str text, parse_string(std::move(literal), span, option(id).name));
  ParsedOr<UnhandledPanic> behavior = UnhandledPanic::from_str(text);
  if (!behavior.ok()) return MacroError::at(span, behavior.take_message());
  unhandled_panic_ = Spanned<UnhandledPanic>{behavior.value(), span};
  return {};
}

Result<FinalConfig> Configuration::build() const {
  FinalConfig config;
  // A written flavor wins over the default, whatever its place in the argument list.
  config.flavor = flavor_.value_or(default_flavor_);
  // Where the multi-thread scheduler is missing, that is the one problem
  // worth telling: every option fits the multi-thread flavor or fails
  // only with another flavor.
  if (config.flavor == RuntimeFlavor::MultiThread && !multi_thread_enabled_) {
    // The second message can only arise for `main`, as the default for tests is current-thread.
    return MacroError::at(
        Span::call_site(),
        flavor_ ? "The runtime flavor `multi_thread` requires the "
                  "`rt-multi-thread` feature."
                : "The default runtime flavor is `multi_thread`, but the "
                  "`rt-multi-thread` feature is disabled.");
  }
  // Options that not every flavor takes, absent when not given.
  if (worker_threads_) {
    // The checks run in this fixed order, not in source order, and the first misfit is the one
    // reported. With `flavor = "current_thread", worker_threads = 4` the error stands at
    // `worker_threads`.
    KALMO_CHECK(fits_flavor(OptionId::WorkerThreads, worker_threads_->span,
                            config.flavor, macro_name()));
    config.worker_threads = worker_threads_->value;
  }
  if (start_paused_) {
    // The default flavor counts as well: `#[kalmo::main(start_paused = true)]` is refused although
    // no flavor was written.
    KALMO_CHECK(fits_flavor(OptionId::StartPaused, start_paused_->span,
                            config.flavor, macro_name()));
    config.start_paused = start_paused_->value;
  }
  if (unhandled_panic_) {
    KALMO_CHECK(fits_flavor(OptionId::UnhandledPanic, unhandled_panic_->span,
                            config.flavor, macro_name()));
    config.unhandled_panic = unhandled_panic_->value;
  }
  config.crate_name = crate_name_;
  return config;
}

}  // namespace kalmo::entry
