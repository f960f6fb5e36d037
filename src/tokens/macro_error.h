#pragma once

// Errors as values: one or more messages, each with a start and an end span.

#include <string>

#include "builder/token_builder.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

namespace kalmo {

struct ErrorMessage {
  std::string text;
  Span start;
  Span end;
};

class MacroError {
 public:
  // Defined in macro_error.cpp: every failed step moves or destroys an
  // error, and inline that would compile the message vector's handling
  // into each of them.
  MacroError(const MacroError& other);
  MacroError(MacroError&& other) noexcept;
  MacroError& operator=(const MacroError& other);
  MacroError& operator=(MacroError&& other) noexcept;
  ~MacroError();

  static MacroError at(Span span, std::string message);
  // Covers everything `node` prints: from its first top-level token tree to
  // its last; call_site for both when it prints nothing.
  template <ToTokens Node>
  static MacroError spanning(const Node& node, std::string message) {
    return spanning_tokens(to_token_stream(node), std::move(message));
  }
  static MacroError spanning_tokens(const TokenStream& tokens,
                                    std::string message);

  // Appends the messages of `other` after this error's own.
  void combine(MacroError other);

  const Vec<ErrorMessage>& messages() const { return messages_; }
  // The first message's text, for tests and tools.
  const std::string& message() const { return messages_.front().text; }

  // One `::core::compile_error! { "message" }` per message, in order: the
  // path and `!` carry the start span, the braces and literal the end span.
  TokenStream render() const;

 private:
  MacroError();
  Vec<ErrorMessage> messages_;
};

}  // namespace kalmo
