#pragma once

// Running a parser over a whole token stream.

#include <type_traits>
#include <utility>

#include "builder/result.h"
#include "syntax/cursor.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

// Runs `parse_fn(Cursor&)` over `stream` and fails with "unexpected token"
// at the first tree it leaves unread. `end_span` is where running out of
// input is reported (the enclosing group's span, or call_site).
template <typename F>
auto parse_all(const TokenStream& stream, F&& parse_fn,
               Span end_span = Span::call_site())
    -> std::invoke_result_t<F&, Cursor&> {
  Cursor c(stream, end_span);
  auto result = parse_fn(c);
  if (!result.ok()) return result;
  if (!c.eof()) return c.error("unexpected token");
  return result;
}

// The same over the contents of `group`, with the group's span as the end
// span.
template <typename F>
auto parse_group_contents(const TokenTree& group, F&& parse_fn)
    -> std::invoke_result_t<F&, Cursor&> {
  return parse_all(group.stream(), std::forward<F>(parse_fn), group.span());
}

}  // namespace kalmo::syntax
