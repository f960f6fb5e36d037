// kalmo::Vec<T>: the growable array of the core, with only the operations
// the core uses. Growth is out of line (vec.cpp): one non-template function
// allocates and moves the elements, through memcpy for trivially copyable
// types and through a per-type relocate function for the others, so each
// element type instantiates a few small inline functions and no more. This
// keeps `<vector>` and its instantiations out of every unity file.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

namespace kalmo {

namespace vec_detail {

// Move-constructs `count` elements from `from` into the raw storage at `to`
// and destroys the sources.
using Relocate = void (*)(void* to, void* from, size_t count);

// Storage for at least `need` elements of `elem` bytes (at least twice
// `capacity`), holding the `size` elements of `data`, which is freed.
// `relocate` is null for trivially copyable elements, which are copied
// bytewise. Sets `capacity`; throws std::bad_alloc like `operator new`.
void* grow(void* data, size_t size, size_t& capacity, size_t need, size_t elem,
           Relocate relocate);

void release(void* data);

template <typename T>
void relocate(void* to, void* from, size_t count) {
  T* dst = static_cast<T*>(to);
  T* src = static_cast<T*>(from);
  for (size_t i = 0; i < count; ++i) {
    ::new (static_cast<void*>(dst + i)) T(std::move(src[i]));
    src[i].~T();
  }
}

}  // namespace vec_detail

template <typename T>
class Vec {
  // Growth moves elements without a way back, and storage comes from
  // `operator new`, aligned for any fundamental type.
  static_assert(std::is_nothrow_move_constructible_v<T>);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr bool kTrivial = std::is_trivially_copyable_v<T>;

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  Vec() = default;
  Vec(std::initializer_list<T> list) { append(list.begin(), list.end()); }
  Vec(const T* first, const T* last) { append(first, last); }
  Vec(const Vec& other) { append(other.begin(), other.end()); }
  Vec(Vec&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  ~Vec() {
    destroy(0);
    vec_detail::release(data_);
  }

  Vec& operator=(const Vec& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  Vec& operator=(Vec&& other) noexcept {
    if (this != &other) {
      destroy(0);
      vec_detail::release(data_);
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n > capacity_) grow_to(n);
  }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // The arguments may refer into this vector: make the element before
      // the storage moves.
      T made(std::forward<Args>(args)...);
      grow_to(size_ + 1);
      return *::new (static_cast<void*>(data_ + size_++)) T(std::move(made));
    }
    return *::new (static_cast<void*>(data_ + size_++))
        T(std::forward<Args>(args)...);
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }
  void pop_back() {
    --size_;
    if constexpr (!std::is_trivially_destructible_v<T>) data_[size_].~T();
  }

  // Appends copies of `first`..`last`; `at` must be `end()`, the one place
  // the core inserts at.
  void insert([[maybe_unused]] const T* at, const T* first, const T* last) {
    assert(at == end());
    append(first, last);
  }

  // Replaces the elements by copies of `first`..`last`, which must not
  // point into this vector.
  void assign(const T* first, const T* last) {
    clear();
    append(first, last);
  }

  // Drops the elements from `n` on; `n` is at most `size()`.
  void truncate(size_t n) { destroy(n); }

  // Drops the elements from `n` on, or appends value-initialised ones.
  void resize(size_t n) {
    if (n <= size_) {
      destroy(n);
      return;
    }
    reserve(n);
    if constexpr (std::is_arithmetic_v<T> || std::is_pointer_v<T>) {
      // Value-initialised numbers and pointers are all zero bytes.
      std::memset(static_cast<void*>(data_ + size_), 0,
                  (n - size_) * sizeof(T));
      size_ = n;
    } else {
      for (; size_ < n; ++size_) ::new (static_cast<void*>(data_ + size_)) T();
    }
  }

  void clear() { destroy(0); }

 private:
  void grow_to(size_t need) {
    vec_detail::Relocate move = nullptr;
    if constexpr (!kTrivial) move = &vec_detail::relocate<T>;
    data_ = static_cast<T*>(
        vec_detail::grow(data_, size_, capacity_, need, sizeof(T), move));
  }

  void append(const T* first, const T* last) {
    size_t n = static_cast<size_t>(last - first);
    if (n == 0) return;
    if (size_ + n > capacity_) {
      // The range may lie in this vector's own storage.
      if (first >= data_ && first < data_ + size_) {
        size_t offset = static_cast<size_t>(first - data_);
        grow_to(size_ + n);
        first = data_ + offset;
      } else {
        grow_to(size_ + n);
      }
    }
    if constexpr (kTrivial) {
      std::memcpy(static_cast<void*>(data_ + size_), first, n * sizeof(T));
    } else {
      for (size_t i = 0; i < n; ++i)
        ::new (static_cast<void*>(data_ + size_ + i)) T(first[i]);
    }
    size_ += n;
  }

  // Destroys the elements from `from` on.
  void destroy(size_t from) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (size_t i = from; i < size_; ++i) data_[i].~T();
    }
    size_ = from;
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

template <typename T>
bool operator==(const Vec<T>& a, const Vec<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace kalmo
