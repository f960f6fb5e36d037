/*
 * Keeps each error's messages in one block of the current token arena and renders them as tokens.
 * Every single-message constructor ends in the same function, which writes a one-element block;
 * combining writes a larger one. Nothing here frees a block, so handles depend on that arena
 * staying alive.
 */
#include "builder/macro_error.h"

#include <cstddef>
#include <new>
#include <utility>

#include "tokens/token_arena.h"

namespace kalmo {

struct MacroError::Data {
  std::size_t count;
  ErrorMessage messages[1];
};

// An arena block for `count` messages.
MacroError::Data* MacroError::allocate(std::size_t count) {
  // `messages` is declared with one element but runs on past the struct, so three messages take
  // its offset plus three elements.
  std::size_t bytes = offsetof(Data, messages) + count * sizeof(ErrorMessage);
  auto* data = static_cast<Data*>(current_arena().allocate(bytes));
  data->count = count;
  return data;
}

MacroError MacroError::at(Span span, Str message) {
  return spanning_tokens_at(span, span, message);
}

MacroError MacroError::spanning_tokens(const TokenStream& tokens, Str message) {
  Span start = tokens.empty() ? Span::call_site() : tokens[0].span();
  Span end =
      tokens.empty() ? Span::call_site() : tokens[tokens.size() - 1].span();
  return spanning_tokens_at(start, end, message);
}

MacroError MacroError::spanning_tokens_at(Span start, Span end, Str message) {
  Data* data = allocate(1);
  new (&data->messages[0]) ErrorMessage{copy_to_arena(message), start, end};
  return MacroError(data);
}

void MacroError::combine(MacroError other) {
  ErrorList mine = messages();
  ErrorList theirs = other.messages();
  // Copied handles share a block, so a fresh one is written and other copies keep their old
  // messages.
  Data* data = allocate(mine.size() + theirs.size());
  ErrorMessage* out = data->messages;
  for (const ErrorMessage& m : mine) new (out++) ErrorMessage(m);
  for (const ErrorMessage& m : theirs) new (out++) ErrorMessage(m);
  data_ = data;
}

ErrorList MacroError::messages() const {
  // An error without a block reads as an empty list, so it can still be combined or rendered.
  if (data_ == nullptr) return ErrorList(nullptr, 0);
  return ErrorList(data_->messages, data_->count);
}

TokenStream MacroError::render() const {
  TokenBuilder out;
  for (const ErrorMessage& m : messages()) {
    out.set_span(m.start)
        .op("::")
        .ident("core")
        .op("::")
        .ident("compile_error")
        .punct('!');
    // The end span is set before the group opens because the inner builder starts with the outer
    // one's current span.
    out.set_span(m.end).brace([&](TokenBuilder& b) { b.string(m.text); });
  }
  return std::move(out).build();
}

}  // namespace kalmo
