#pragma once

// Box<T>: an owned, never-null child node, for the recursive parts of
// syntax trees. Like the nodes it holds, a Box is move-only: moving one
// moves the pointer and leaves the source empty, fit only to be assigned to
// or destroyed.

#include <utility>

namespace kalmo::syntax {

template <typename T>
class Box {
 public:
  Box(T value) : ptr_(new T(std::move(value))) {}  // NOLINT
  Box(Box&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;
  // The old node is destroyed only once `other`'s is taken, so that a Box
  // may be assigned a Box from inside its own node (and itself).
  Box& operator=(Box&& other) noexcept {
    T* taken = other.ptr_;
    other.ptr_ = nullptr;
    T* old = ptr_;
    ptr_ = taken;
    delete old;
    return *this;
  }
  ~Box() { delete ptr_; }

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_; }
  const T* operator->() const { return ptr_; }

 private:
  T* ptr_;
};

}  // namespace kalmo::syntax
