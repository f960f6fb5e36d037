#pragma once

#include <cstdint>

namespace kalmo {

// An opaque source location. Id 0 is the macro call site; what any other id
// means belongs to whoever made the tokens (the compiler bridge numbers the
// trees it hands over, the lexer numbers the tokens it reads). The core only
// copies spans from token to token and compares them.
class Span {
 public:
  constexpr Span() = default;

  static constexpr Span call_site() { return Span(); }
  static constexpr Span from_id(uint32_t id) {
    Span span;
    span.id_ = id;
    return span;
  }

  constexpr uint32_t id() const { return id_; }
  constexpr bool is_call_site() const { return id_ == 0; }

  friend constexpr bool operator==(Span, Span) = default;

 private:
  uint32_t id_ = 0;
};

}  // namespace kalmo
