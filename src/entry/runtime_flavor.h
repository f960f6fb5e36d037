#pragma once

// The two option enumerations of `main` and `test`: the runtime flavor and
// the behaviour on a panic that a spawned task does not handle.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "tokens/token_stream.h"

namespace kalmo::entry {

// A parsed option text, or the message that says why the text was refused.
template <typename T>
using ParsedOr = std::variant<T, std::string>;

class RuntimeFlavor {
 public:
  enum Value : uint8_t { CurrentThread, MultiThread, Local };

  constexpr RuntimeFlavor(Value value) : value_(value) {}  // NOLINT
  constexpr operator Value() const { return value_; }      // NOLINT

  // Exact, case-sensitive match of the `flavor` option's text; the names of
  // retired flavors get a message that points to their new name.
  static ParsedOr<RuntimeFlavor> from_str(std::string_view text);

 private:
  Value value_;
};

class UnhandledPanic {
 public:
  enum Value : uint8_t { Ignore, ShutdownRuntime };

  constexpr UnhandledPanic(Value value) : value_(value) {}  // NOLINT
  constexpr operator Value() const { return value_; }       // NOLINT

  static ParsedOr<UnhandledPanic> from_str(std::string_view text);

  // `<crate_path>::runtime::UnhandledPanic::<Variant>`: the crate path keeps
  // its spans, the tokens added here carry call_site.
  TokenStream into_tokens(const TokenStream& crate_path) const;

 private:
  Value value_;
};

}  // namespace kalmo::entry
