#include "entry/configuration.h"

#include <utility>

#include "builder/macro_error.h"
#include "entry/literal_values.h"
#include "entry/options.h"
#include "tokens/text.h"

namespace kalmo::entry {

namespace {

template <typename T>
using Spanned = Configuration::Spanned<T>;

// A field keeps the value, or the value and the span of its literal.
template <typename T>
void store(Optional<T>& field, T value, Span) {
  field = std::move(value);
}

template <typename T>
void store(Optional<Spanned<T>>& field, T value, Span span) {
  field = Spanned<T>{std::move(value), span};
}

// Every setter: an option is set once, and its literal is not examined the
// second time; `read` turns the literal into the value, naming the option
// in its messages.
template <typename Field, typename Read>
Status set_once(Optional<Field>& field, OptionId id, syntax::Lit literal,
                Span span, Read read) {
  const Str name = option(id).name;
  if (field) {
    return MacroError::at(span, concat({"`", name, "` set multiple times."}));
  }
  auto value = read(std::move(literal), span, name);
  if (!value.ok()) return value.take_error();
  store(field, value.take(), span);
  return {};
}

template <typename T>
Result<T> parsed_at(Span span, ParsedOr<T> parsed) {
  if (!parsed.ok()) return MacroError::at(span, parsed.take_message());
  return parsed.value();
}

Result<RuntimeFlavor> read_flavor(syntax::Lit literal, Span span, Str name) {
  KALMO_TRY(Str text, parse_string(std::move(literal), span, name));
  return parsed_at(span, RuntimeFlavor::from_str(text));
}

Result<uint64_t> read_worker_threads(syntax::Lit literal, Span span, Str name) {
  KALMO_TRY(uint64_t count, parse_int(std::move(literal), span, name));
  if (count == 0) {
    return MacroError::at(span, "`worker_threads` may not be 0.");
  }
  return count;
}

Result<UnhandledPanic> read_unhandled_panic(syntax::Lit literal, Span span,
                                            Str name) {
  KALMO_TRY(Str text, parse_string(std::move(literal), span, name));
  return parsed_at(span, UnhandledPanic::from_str(text));
}

// The value of an option that not every flavor takes, once `flavor` is
// known: absent when not given; refused, at its literal, when the flavor
// does not take it.
template <typename T>
Result<Optional<T>> for_flavor(const Optional<Spanned<T>>& given, OptionId id,
                               RuntimeFlavor flavor, Str macro_name) {
  if (!given) return Optional<T>();
  const OptionRow& row = option(id);
  if (!row.flavors.contains(flavor)) {
    const Str wanted = flavor_name(row.flavors.first());
    return MacroError::at(
        given->span, concat({"The `", row.name, "` option requires the `",
                             wanted, "` runtime flavor. Use `#[", macro_name,
                             "(flavor = \"", wanted, "\")]`"}));
  }
  return Optional<T>(given->value);
}

}  // namespace

Configuration::Configuration(bool is_test, bool multi_thread_enabled)
    : multi_thread_enabled_(multi_thread_enabled),
      default_flavor_(is_test ? RuntimeFlavor::CurrentThread
                              : RuntimeFlavor::MultiThread),
      is_test_(is_test) {}

Str Configuration::macro_name() const {
  return is_test_ ? "kalmo::test" : "kalmo::main";
}

Status Configuration::set_flavor(syntax::Lit literal, Span span) {
  return set_once(flavor_, OptionId::Flavor, std::move(literal), span,
                  read_flavor);
}

Status Configuration::set_worker_threads(syntax::Lit literal, Span span) {
  return set_once(worker_threads_, OptionId::WorkerThreads, std::move(literal),
                  span, read_worker_threads);
}

Status Configuration::set_start_paused(syntax::Lit literal, Span span) {
  return set_once(start_paused_, OptionId::StartPaused, std::move(literal),
                  span, parse_bool);
}

Status Configuration::set_crate_name(syntax::Lit literal, Span span) {
  return set_once(crate_name_, OptionId::Crate, std::move(literal), span,
                  parse_path);
}

Status Configuration::set_unhandled_panic(syntax::Lit literal, Span span) {
  return set_once(unhandled_panic_, OptionId::UnhandledPanic,
                  std::move(literal), span, read_unhandled_panic);
}

Result<FinalConfig> Configuration::build() const {
  FinalConfig config;
  config.flavor = flavor_.value_or(default_flavor_);
  // Where the multi-thread scheduler is missing, that is the one problem
  // worth telling: every option fits the multi-thread flavor or fails
  // only with another flavor.
  if (config.flavor == RuntimeFlavor::MultiThread && !multi_thread_enabled_) {
    return MacroError::at(
        Span::call_site(),
        flavor_ ? "The runtime flavor `multi_thread` requires the "
                  "`rt-multi-thread` feature."
                : "The default runtime flavor is `multi_thread`, but the "
                  "`rt-multi-thread` feature is disabled.");
  }
  KALMO_TRY(config.worker_threads,
            for_flavor(worker_threads_, OptionId::WorkerThreads, config.flavor,
                       macro_name()));
  KALMO_TRY(config.start_paused,
            for_flavor(start_paused_, OptionId::StartPaused, config.flavor,
                       macro_name()));
  KALMO_TRY(config.unhandled_panic,
            for_flavor(unhandled_panic_, OptionId::UnhandledPanic,
                       config.flavor, macro_name()));
  config.crate_name = crate_name_;
  return config;
}

}  // namespace kalmo::entry
