#include "entry/configuration.h"

#include <utility>

#include "builder/macro_error.h"
#include "entry/literal_values.h"
#include "tokens/text.h"

namespace kalmo::entry {

namespace {

MacroError set_twice(Span span, Str option) {
  return MacroError::at(span, concat({"`", option, "` set multiple times."}));
}

// "The `{option}` option requires the `{flavor}` runtime flavor. Use
// `#[{macro_name}(flavor = "{flavor}")]`".
MacroError requires_flavor(Span span, Str option, Str flavor, Str macro_name) {
  return MacroError::at(
      span, concat({"The `", option, "` option requires the `", flavor,
                    "` runtime flavor. Use `#[", macro_name, "(flavor = \"",
                    flavor, "\")]`"}));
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
  if (flavor_) return set_twice(span, "flavor");
  KALMO_TRY(Str text, parse_string(std::move(literal), span, "flavor"));
  ParsedOr<RuntimeFlavor> parsed = RuntimeFlavor::from_str(text);
  if (!parsed.ok()) return MacroError::at(span, parsed.take_message());
  flavor_ = parsed.value();
  return {};
}

Status Configuration::set_worker_threads(syntax::Lit literal, Span span) {
  if (worker_threads_) return set_twice(span, "worker_threads");
  KALMO_TRY(uint64_t count,
            parse_int(std::move(literal), span, "worker_threads"));
  if (count == 0) {
    return MacroError::at(span, "`worker_threads` may not be 0.");
  }
  worker_threads_ = Spanned<uint64_t>{count, span};
  return {};
}

Status Configuration::set_start_paused(syntax::Lit literal, Span span) {
  if (start_paused_) return set_twice(span, "start_paused");
  KALMO_TRY(bool paused, parse_bool(std::move(literal), span, "start_paused"));
  start_paused_ = Spanned<bool>{paused, span};
  return {};
}

Status Configuration::set_crate_name(syntax::Lit literal, Span span) {
  if (crate_name_) return set_twice(span, "crate");
  KALMO_TRY(syntax::Path path, parse_path(std::move(literal), span, "crate"));
  crate_name_ = std::move(path);
  return {};
}

Status Configuration::set_unhandled_panic(syntax::Lit literal, Span span) {
  if (unhandled_panic_) return set_twice(span, "unhandled_panic");
  KALMO_TRY(Str text,
            parse_string(std::move(literal), span, "unhandled_panic"));
  ParsedOr<UnhandledPanic> parsed = UnhandledPanic::from_str(text);
  if (!parsed.ok()) return MacroError::at(span, parsed.take_message());
  unhandled_panic_ = Spanned<UnhandledPanic>{parsed.value(), span};
  return {};
}

Result<FinalConfig> Configuration::build() const {
  FinalConfig config;
  config.flavor = flavor_.value_or(default_flavor_);
  const bool multi_thread = config.flavor == RuntimeFlavor::MultiThread;

  if (!multi_thread) {
    if (worker_threads_) {
      return requires_flavor(worker_threads_->span, "worker_threads",
                             "multi_thread", macro_name());
    }
  } else if (!multi_thread_enabled_) {
    return MacroError::at(
        Span::call_site(),
        flavor_ ? "The runtime flavor `multi_thread` requires the "
                  "`rt-multi-thread` feature."
                : "The default runtime flavor is `multi_thread`, but the "
                  "`rt-multi-thread` feature is disabled.");
  } else if (worker_threads_) {
    config.worker_threads = worker_threads_->value;
  }

  if (start_paused_) {
    if (multi_thread) {
      return requires_flavor(start_paused_->span, "start_paused",
                             "current_thread", macro_name());
    }
    config.start_paused = start_paused_->value;
  }

  if (unhandled_panic_) {
    if (multi_thread) {
      return requires_flavor(unhandled_panic_->span, "unhandled_panic",
                             "current_thread", macro_name());
    }
    config.unhandled_panic = unhandled_panic_->value;
  }

  config.crate_name = crate_name_;
  return config;
}

}  // namespace kalmo::entry
