#pragma once

// What one macro call gives back to the compiler: the output tokens, or an
// aborted expansion with the message that the compiler reports at the call.
// The output enumeration is the one macro that aborts, so the type lives
// here, below the macro table and the bridge that carry it to the compiler.

#include <utility>

#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

class Expansion {
 public:
  Expansion(TokenStream tokens) : tokens_(std::move(tokens)) {}  // NOLINT
  // `message` must outlive the expansion: a literal, or text in the arena.
  static Expansion abort(Str message) {
    Expansion e{TokenStream()};
    e.aborted_ = true;
    e.abort_message_ = message;
    return e;
  }

  bool aborted() const { return aborted_; }
  Str abort_message() const { return abort_message_; }
  const TokenStream& tokens() const { return tokens_; }

 private:
  TokenStream tokens_;
  Str abort_message_;
  bool aborted_ = false;
};

}  // namespace kalmo
