#pragma once

// OneOf<A, B, …>: owns one node of one of the listed types, on the heap.
//
// The pattern sum (Pat) holds its alternative in a OneOf rather than a
// std::variant. Moving one moves a pointer; destroying goes through the
// virtual destructor of the one alternative it holds. A file that merely
// moves, destroys or inspects a node therefore instantiates nothing per
// alternative; only constructing an alternative instantiates its
// destruction, once. A OneOf is move-only: nothing copies a pattern, and a
// copy would instantiate the copy of every node type below it.
//
// A moved-from OneOf holds nothing: `has_value()` is false, `get_if` gives
// nullptr, and it may only be move-assigned to or destroyed.

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace kalmo::syntax {

namespace one_of_detail {

// The heap part of a OneOf: the alternative behind a non-template base.
class Held {
 public:
  virtual ~Held() = default;
};

template <typename T>
class HeldValue final : public Held {
 public:
  explicit HeldValue(T&& node) : value(std::move(node)) {}

  T value;
};

// The position of T in Ts, or sizeof...(Ts) when T is not there.
template <typename T, typename... Ts>
constexpr size_t index_of() {
  size_t i = 0;
  bool found = ((++i, std::is_same_v<T, Ts>) || ...);
  return found ? i - 1 : sizeof...(Ts);
}

}  // namespace one_of_detail

template <typename... Alternatives>
class OneOf {
  using Held = one_of_detail::Held;
  template <typename T>
  using HeldValue = one_of_detail::HeldValue<T>;

 public:
  // The position of T in the list of alternatives.
  template <typename T>
  static constexpr size_t index_of =
      one_of_detail::index_of<T, Alternatives...>();
  template <typename T>
  static constexpr bool is_alternative = index_of<T> < sizeof...(Alternatives);

  template <typename T>
  requires is_alternative<T> OneOf(T node)  // NOLINT: any alternative converts
      : index_(index_of<T>), held_(new HeldValue<T>(std::move(node))) {}

  OneOf(const OneOf& other) = delete;
  OneOf(OneOf&& other) noexcept
      : index_(other.index_), held_(std::exchange(other.held_, nullptr)) {}
  OneOf& operator=(const OneOf&) = delete;
  OneOf& operator=(OneOf&& other) noexcept {
    if (this != &other) {
      delete held_;
      index_ = other.index_;
      held_ = std::exchange(other.held_, nullptr);
    }
    return *this;
  }
  ~OneOf() { delete held_; }

  bool has_value() const { return held_ != nullptr; }
  // The position of the held alternative in the list.
  size_t index() const { return index_; }

  template <typename T>
  T* get_if() {
    static_assert(is_alternative<T>);
    if (index_ != index_of<T> || !held_) return nullptr;
    return &static_cast<HeldValue<T>*>(held_)->value;
  }
  template <typename T>
  const T* get_if() const {
    static_assert(is_alternative<T>);
    if (index_ != index_of<T> || !held_) return nullptr;
    return &static_cast<const HeldValue<T>*>(held_)->value;
  }

  // Calls `f` with the held alternative (which must be there) and returns
  // what it returns; `f` takes every alternative and returns one type.
  template <typename F>
  decltype(auto) visit(F&& f) const {
    return dispatch<const Held, F, const Alternatives...>(*this, f);
  }
  template <typename F>
  decltype(auto) visit(F&& f) {
    return dispatch<Held, F, Alternatives...>(*this, f);
  }

 private:
  template <typename H, typename F, typename First, typename... Rest>
  static decltype(auto) dispatch(auto& self, F& f) {
    assert(self.held_);
    using R = std::invoke_result_t<F&, First&>;
    using Call = R (*)(F&, H&);
    static constexpr Call calls[] = {&call<H, F, R, First>,
                                     &call<H, F, R, Rest>...};
    return calls[self.index_](f, *self.held_);
  }
  template <typename H, typename F, typename R, typename T>
  static R call(F& f, H& held) {
    using Value = HeldValue<std::remove_const_t<T>>;
    using Cast = std::conditional_t<std::is_const_v<T>, const Value&, Value&>;
    return f(static_cast<Cast>(held).value);
  }

  size_t index_ = 0;
  Held* held_ = nullptr;
};

}  // namespace kalmo::syntax
