#pragma once

// Result<T>: a value or the MacroError that prevented it.

#include <new>
#include <type_traits>
#include <utility>

#include "builder/macro_error.h"

namespace kalmo {

namespace result_detail {

// The value or the error. For a trivially copyable value every special
// member is the implicit, trivial one (chosen by specialisation rather
// than by constraints on the members, which Clang before 16 mishandles).
template <typename T, bool Trivial = std::is_trivially_copyable_v<T>>
struct Storage {
  explicit Storage(bool ok) : ok_(ok) {}

  bool ok_;
  union {
    T value_;
    MacroError error_;
  };
};

template <typename T>
struct Storage<T, false> {
  explicit Storage(bool ok) : ok_(ok) {}
  Storage(Storage&& other) noexcept : ok_(other.ok_) {
    if (ok_)
      new (&value_) T(std::move(other.value_));
    else
      new (&error_) MacroError(other.error_);
  }
  Storage& operator=(Storage&&) = delete;
  ~Storage() {
    if (ok_) value_.~T();
  }

  bool ok_;
  union {
    T value_;
    MacroError error_;
  };
};

}  // namespace result_detail

// A tagged union rather than std::variant: Result is instantiated for
// dozens of node types, and this form costs the compiler a fraction. The
// error is a handle, so a Result of a trivially copyable value is itself
// trivially copyable, and passing one on costs no more than the value.
template <typename T>
class [[nodiscard]] Result : private result_detail::Storage<T> {
  using Storage = result_detail::Storage<T>;

 public:
  // By reference, so that a large value is copied once, into the result,
  // rather than first into a parameter.
  Result(const T& value) : Storage(true) {  // NOLINT
    new (&this->value_) T(value);
  }
  Result(T&& value) : Storage(true) {  // NOLINT
    new (&this->value_) T(std::move(value));
  }
  Result(MacroError error) : Storage(false) {  // NOLINT
    new (&this->error_) MacroError(error);
  }
  Result(Result&&) noexcept = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;

  bool ok() const { return this->ok_; }
  explicit operator bool() const { return ok(); }

  T& value() & { return this->value_; }
  const T& value() const& { return this->value_; }
  T take() { return std::move(this->value_); }
  T* operator->() { return &this->value_; }
  const T* operator->() const { return &this->value_; }

  MacroError error() const { return this->error_; }
  MacroError take_error() const { return this->error_; }
};

// A step that yields nothing: one pointer, null when it passed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(MacroError error) : error_(error) {}

  bool ok() const { return error_.empty(); }
  explicit operator bool() const { return ok(); }
  MacroError error() const { return error_; }
  MacroError take_error() const { return error_; }

 private:
  MacroError error_;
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
