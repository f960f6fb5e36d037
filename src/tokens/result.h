/*
 * Carries the outcome of a step that may fail, and passes its error up the call chain. A caller
 * tests ok() before it reads either side; the macros at the end do so and return the error early,
 * which the converting constructor wraps in the caller's own result type.
 */
#pragma once

// Result<T>: a value or the MacroError that prevented it.

#include <optional>
#include <utility>
#include <variant>

#include "tokens/macro_error.h"

namespace kalmo {

template <typename T>
class [[nodiscard]] Result {
 public:
  // Implicit, so that a function can simply return a value or an error. The index picks the
  // alternative by position.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(MacroError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // std::get throws std::bad_variant_access when the result holds an error.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // Leaves a moved-from value behind while ok() stays true, so take it once.
  T take() { return std::move(std::get<0>(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const MacroError& error() const { return std::get<1>(state_); }
  MacroError take_error() { return std::move(std::get<1>(state_)); }

 private:
  std::variant<T, MacroError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(MacroError error) : error_(std::move(error)) {}

  // Success is the absence of an error, so a default-constructed result is ok.
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // Call only after a failure: unlike the variant above, an empty optional is not checked here.
  const MacroError& error() const { return *error_; }
  MacroError take_error() { return std::move(*error_); }

 private:
  std::optional<MacroError> error_;
};

using Status = Result<void>;

}  // namespace kalmo

#define KALMO_CONCAT_INNER(a, b) a##b
#define KALMO_CONCAT(a, b) KALMO_CONCAT_INNER(a, b)

// `KALMO_TRY(auto x, parse_x());` binds the value or returns the error.
#define KALMO_TRY(decl, expr)                               \
  auto KALMO_CONCAT(kalmo_try_, __LINE__) = (expr);         \
  if (!KALMO_CONCAT(kalmo_try_, __LINE__).ok())             \
    return KALMO_CONCAT(kalmo_try_, __LINE__).take_error(); \
  decl = KALMO_CONCAT(kalmo_try_, __LINE__).take()

// `KALMO_CHECK(step());` returns the error of a failed step.
#define KALMO_CHECK(expr)                                                 \
  do {                                                                    \
    auto kalmo_check_result = (expr);                                     \
    if (!kalmo_check_result.ok()) return kalmo_check_result.take_error(); \
  } while (0)
