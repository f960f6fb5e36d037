#pragma once

// What one macro call gives back to the compiler: the output tokens, or an
// aborted expansion with the message that the compiler reports at the call.

#include <optional>
#include <string>
#include <utility>

#include "tokens/token_stream.h"

namespace kalmo {

class Expansion {
 public:
  Expansion(TokenStream tokens) : tokens_(std::move(tokens)) {}  // NOLINT
  static Expansion abort(std::string message) {
    Expansion e{TokenStream()};
    e.abort_message_ = std::move(message);
    return e;
  }

  bool aborted() const { return abort_message_.has_value(); }
  const std::string& abort_message() const { return *abort_message_; }
  const TokenStream& tokens() const { return tokens_; }

 private:
  TokenStream tokens_;
  std::optional<std::string> abort_message_;
};

}  // namespace kalmo
