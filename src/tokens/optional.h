#pragma once

// An optional value: the core's own, since the standard `<optional>`'s
// layers of base classes cost the compiler more for each type than the
// few operations the core uses. An optional of a trivially copyable value
// is trivially copyable.

#include <new>
#include <type_traits>
#include <utility>

namespace kalmo {

struct NullOpt {
  explicit constexpr NullOpt(int) {}
};
inline constexpr NullOpt nullopt{0};

namespace optional_detail {

// The value, when there is one. For a trivially copyable value every
// special member is the implicit, trivial one (chosen by specialisation
// rather than by constraints on the members, which Clang before 16
// mishandles).
template <typename T, bool Trivial = std::is_trivially_copyable_v<T>>
struct Storage {
  Storage() : none_() {}

  void destroy() { has_ = false; }

  union {
    char none_;
    T value_;
  };
  bool has_ = false;
};

template <typename T>
struct Storage<T, false> {
  Storage() : none_() {}
  Storage(const Storage& other) : none_() {
    if (other.has_) construct(other.value_);
  }
  Storage(Storage&& other) noexcept : none_() {
    if (other.has_) construct(std::move(other.value_));
  }
  Storage& operator=(const Storage& other) {
    if (this != &other) {
      destroy();
      if (other.has_) construct(other.value_);
    }
    return *this;
  }
  Storage& operator=(Storage&& other) noexcept {
    if (this != &other) {
      destroy();
      if (other.has_) construct(std::move(other.value_));
    }
    return *this;
  }
  ~Storage() { destroy(); }

  template <typename... Args>
  void construct(Args&&... args) {
    new (&value_) T(std::forward<Args>(args)...);
    has_ = true;
  }
  void destroy() {
    if (has_) value_.~T();
    has_ = false;
  }

  union {
    char none_;
    T value_;
  };
  bool has_ = false;
};

}  // namespace optional_detail

template <typename T>
class Optional : private optional_detail::Storage<T> {
 public:
  Optional() = default;
  Optional(NullOpt) {}  // NOLINT
  template <typename U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Optional> &&
           !std::is_same_v<std::remove_cvref_t<U>, NullOpt> &&
           std::is_constructible_v<T, U&&>) Optional(U&& value) {  // NOLINT
    emplace(std::forward<U>(value));
  }

  bool has_value() const { return this->has_; }
  explicit operator bool() const { return this->has_; }

  T& operator*() & { return this->value_; }
  const T& operator*() const& { return this->value_; }
  T&& operator*() && { return std::move(this->value_); }
  T* operator->() { return &this->value_; }
  const T* operator->() const { return &this->value_; }

  template <typename U>
  T value_or(U&& fallback) const& {
    return this->has_ ? this->value_
                      : static_cast<T>(std::forward<U>(fallback));
  }

  template <typename... Args>
  T& emplace(Args&&... args) {
    this->destroy();
    new (&this->value_) T(std::forward<Args>(args)...);
    this->has_ = true;
    return this->value_;
  }
  void reset() { this->destroy(); }

  friend bool operator==(const Optional& a, NullOpt) { return !a.has_; }
  friend bool operator==(const Optional& a, const Optional& b) requires
      requires(const T& x) {
    x == x;
  }
  { return a.has_ == b.has_ && (!a.has_ || a.value_ == b.value_); }
};

}  // namespace kalmo
