#pragma once

// Box<T>: an owned, never-null child node, for the recursive parts of
// syntax trees. Copying a Box copies the node; like the nodes themselves, a
// Box is copy-constructible but not copy-assignable, so that no node type
// instantiates a copy assignment that nothing needs.

#include <memory>
#include <utility>

namespace kalmo::syntax {

template <typename T>
class Box {
 public:
  Box(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT
  Box(const Box& other) : ptr_(std::make_unique<T>(*other.ptr_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box&) = delete;
  Box& operator=(Box&&) noexcept = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

 private:
  std::unique_ptr<T> ptr_;
};

}  // namespace kalmo::syntax
