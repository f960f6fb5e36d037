#pragma once

// Errors as values: one or more messages, each with a start and an end span.

#include <cstddef>

#include "builder/token_builder.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

template <typename T>
class Result;

struct ErrorMessage {
  Str text;
  Span start;
  Span end;
};

// The messages of an error, in order.
class ErrorList {
 public:
  ErrorList(const ErrorMessage* data, std::size_t size)
      : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ErrorMessage& operator[](std::size_t i) const { return data_[i]; }
  const ErrorMessage& front() const { return data_[0]; }
  const ErrorMessage* begin() const { return data_; }
  const ErrorMessage* end() const { return data_ + size_; }

 private:
  const ErrorMessage* data_;
  std::size_t size_;
};

// A handle to messages in the current token arena, like a token tree's
// text: copying an error copies one pointer, and a parser's failure path
// destroys nothing.
class MacroError {
 public:
  static MacroError at(Span span, Str message);
  // Covers everything `node` prints: from its first top-level token tree to
  // its last; call_site for both when it prints nothing.
  template <ToTokens Node>
  static MacroError spanning(const Node& node, Str message) {
    return spanning_tokens(to_token_stream(node), message);
  }
  static MacroError spanning_tokens(const TokenStream& tokens, Str message);

  // Appends the messages of `other` after this error's own.
  void combine(MacroError other);

  ErrorList messages() const;
  // The first message's text, for tests and tools.
  Str message() const { return messages().front().text; }

  // One `::core::compile_error! { "message" }` per message, in order: the
  // path and `!` carry the start span, the braces and literal the end span.
  TokenStream render() const;

 private:
  struct Data;
  friend class Result<void>;

  static Data* allocate(std::size_t count);
  static MacroError spanning_tokens_at(Span start, Span end, Str message);

  MacroError() = default;  // no message: the state of a passed step
  explicit MacroError(const Data* data) : data_(data) {}
  bool empty() const { return data_ == nullptr; }

  const Data* data_ = nullptr;
};

}  // namespace kalmo
