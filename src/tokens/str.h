#pragma once

// A view of characters: the core's own, since the standard `<string_view>`
// costs each unity file more to parse than several of our sources do to
// compile. It converts to and from the standard strings and views, for
// tests and tools.

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace kalmo {

class Str {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  constexpr Str() = default;
  constexpr Str(const char* data, std::size_t size)
      : data_(data), size_(size) {}
  constexpr Str(const char* text)  // NOLINT: a literal is a view
      : data_(text), size_(length(text)) {}
  // Any standard string or view (anything with traits, data and size).
  template <typename T>
  requires requires(const T& t) {
    typename T::traits_type;
    requires std::is_same_v<decltype(t.data()), const char*>;
  }
  constexpr Str(const T& text)  // NOLINT
      : data_(text.data()), size_(text.size()) {}
  // And back: std::string_view, std::string.
  template <typename T>
  requires requires {
    typename T::traits_type;
  } && std::is_constructible_v<T, const char*, std::size_t>
  operator T() const {  // NOLINT
    return T(data_, size_);
  }

  constexpr const char* data() const { return data_; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const char* begin() const { return data_; }
  constexpr const char* end() const { return data_ + size_; }
  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[size_ - 1]; }

  // Up to `count` characters from `pos` (at most the size).
  constexpr Str substr(std::size_t pos, std::size_t count = npos) const {
    if (pos > size_) pos = size_;
    std::size_t rest = size_ - pos;
    return Str(data_ + pos, count < rest ? count : rest);
  }
  constexpr void remove_suffix(std::size_t n) { size_ -= n; }

  std::size_t find(char ch, std::size_t pos = 0) const;
  std::size_t find(Str text, std::size_t pos = 0) const;
  // The first character at or after `pos` that is not in `set`.
  std::size_t find_first_not_of(Str set, std::size_t pos = 0) const;

  friend constexpr bool operator==(Str a, Str b) {
    return a.size_ == b.size_ && compare_chars(a.data_, b.data_, a.size_) == 0;
  }
  friend constexpr bool operator!=(Str a, Str b) { return !(a == b); }
  // A standard string or view on either side takes these, not a conversion
  // each way.
  template <typename T>
  requires requires { typename T::traits_type; }
  friend bool operator==(Str a, const T& b) {
    return a == Str(b.data(), b.size());
  }
  template <typename T>
  requires requires { typename T::traits_type; }
  friend bool operator!=(Str a, const T& b) {
    return !(a == Str(b.data(), b.size()));
  }
  friend constexpr bool operator<(Str a, Str b) { return a.compare(b) < 0; }
  friend constexpr bool operator>(Str a, Str b) { return a.compare(b) > 0; }
  friend constexpr bool operator<=(Str a, Str b) { return a.compare(b) <= 0; }
  friend constexpr bool operator>=(Str a, Str b) { return a.compare(b) >= 0; }

  constexpr int compare(Str other) const {
    std::size_t n = size_ < other.size_ ? size_ : other.size_;
    int c = compare_chars(data_, other.data_, n);
    if (c != 0) return c;
    return size_ < other.size_ ? -1 : size_ > other.size_ ? 1 : 0;
  }

 private:
  static constexpr std::size_t length(const char* text) {
    if (std::is_constant_evaluated()) {
      std::size_t n = 0;
      while (text[n] != '\0') ++n;
      return n;
    }
    return std::strlen(text);
  }
  static constexpr int compare_chars(const char* a, const char* b,
                                     std::size_t n) {
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
          return static_cast<unsigned char>(a[i]) <
                         static_cast<unsigned char>(b[i])
                     ? -1
                     : 1;
      }
      return 0;
    }
    return n == 0 ? 0 : std::memcmp(a, b, n);
  }

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Writes `text` to a standard stream (or anything with `write`), for tests
// and tools, without the stream headers here. Only a Str itself takes it,
// so that nothing converts to one on the way to a stream.
template <typename Stream, typename S>
requires std::is_same_v<S, Str> &&
    requires(Stream& out, const char* data, long size) {
  out.write(data, size);
}
Stream& operator<<(Stream& out, const S& text) {
  out.write(text.data(), static_cast<long>(text.size()));
  return out;
}

}  // namespace kalmo
