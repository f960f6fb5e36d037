/*
 * Builds errors that start with one message, joins them and turns them into tokens that make the
 * compiler report each message in order. An error comes from one of the two factories, as the
 * default constructor is private.
 */
#include "tokens/macro_error.h"

#include <utility>

namespace kalmo {

MacroError::MacroError() = default;
MacroError::MacroError(const MacroError& other) = default;
MacroError::MacroError(MacroError&& other) noexcept = default;
MacroError& MacroError::operator=(const MacroError& other) = default;
MacroError& MacroError::operator=(MacroError&& other) noexcept = default;
MacroError::~MacroError() = default;

MacroError MacroError::at(Span span, std::string message) {
  MacroError error;
  error.messages_.push_back({std::move(message), span, span});
  return error;
}

// A group counts as one tree here: for `a (b c)` the error runs from `a` to the whole group, not
// to `c`.
MacroError MacroError::spanning_tokens(const TokenStream& tokens,
                                       std::string message) {
  MacroError error;
  Span start = tokens.empty() ? Span::call_site() : tokens[0].span();
  Span end =
      tokens.empty() ? Span::call_site() : tokens[tokens.size() - 1].span();
  error.messages_.push_back({std::move(message), start, end});
  return error;
}

// `other` is a copy or a moved-in value, so its texts can be moved out, and combining an error
// with itself does not walk the vector being extended.
void MacroError::combine(MacroError other) {
  for (ErrorMessage& m : other.messages_) messages_.push_back(std::move(m));
}

TokenStream MacroError::render() const {
  TokenBuilder out;
  for (const ErrorMessage& m : messages_) {
    out.set_span(m.start)
        .op("::")
        .ident("core")
        .op("::")
        .ident("compile_error")
        .punct('!');
    out.set_span(m.end).brace([&](TokenBuilder& b) { b.string(m.text); });
  }
  return std::move(out).build();
}

}  // namespace kalmo
