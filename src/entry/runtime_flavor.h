#pragma once

// The two option enumerations of `main` and `test`: the runtime flavor and
// the behaviour on a panic that a spawned task does not handle.

#include <cassert>
#include <cstdint>
#include <utility>

#include "tokens/inline_once.h"
#include "tokens/optional.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo::entry {

// A parsed option text, or the message that says why the text was refused.
template <typename T>
class ParsedOr {
 public:
  ParsedOr(T value) : value_(value) {}                  // NOLINT
  ParsedOr(Str message) : message_(message) {}          // NOLINT
  ParsedOr(const char* message) : message_(message) {}  // NOLINT

  bool ok() const { return value_.has_value(); }

  // The parsed value; only of a result that is ok().
  KALMO_INLINE_ONCE T value() const {
    assert(ok());
    return *value_;
  }

  // Why the text was refused; only of a result that is not ok().
  KALMO_INLINE_ONCE Str take_message() const {
    assert(!ok());
    return message_;
  }

 private:
  Optional<T> value_;
  Str message_;
};

class RuntimeFlavor {
 public:
  enum Value : uint8_t { CurrentThread, MultiThread, Local };

  constexpr RuntimeFlavor(Value value) : value_(value) {}  // NOLINT
  constexpr operator Value() const { return value_; }      // NOLINT

  // Exact, case-sensitive match of the `flavor` option's text; the names of
  // retired flavors get a message that points to their new name.
  static ParsedOr<RuntimeFlavor> from_str(Str text);

 private:
  Value value_;
};

class UnhandledPanic {
 public:
  enum Value : uint8_t { Ignore, ShutdownRuntime };

  constexpr UnhandledPanic(Value value) : value_(value) {}  // NOLINT
  constexpr operator Value() const { return value_; }       // NOLINT

  static ParsedOr<UnhandledPanic> from_str(Str text);

  // `<crate_path>::runtime::UnhandledPanic::<Variant>`: the crate path keeps
  // its spans, the tokens added here carry call_site.
  TokenStream into_tokens(const TokenStream& crate_path) const;

 private:
  Value value_;
};

}  // namespace kalmo::entry
