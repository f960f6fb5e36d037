#pragma once

// Recognizes uses of the library's macros in a token stream, as the
// compiler would resolve them when `kalmo` re-exports the macros.

#include <cstddef>
#include <optional>
#include <vector>

#include "lib/macro_table.h"
#include "tokens/token_stream.h"

namespace kalmo::expand {

struct MacroCall {
  MacroId id;
  // The trees [begin, end) of the stream that make up the call itself: the
  // `#` and the bracket group of an attribute, or the path, `!` and group of
  // a function-like invocation.
  size_t begin = 0;
  size_t end = 0;
  // The attribute's arguments, or the function-like macro's input.
  TokenStream tokens;
  // Spans of the first and last trees of the call, and of its path.
  Span call_start, call_end, path_start, path_end;
  // The delimiter of the function-like macro's group.
  Delimiter delimiter = Delimiter::None;
};

// `#[kalmo::NAME]` or `#[kalmo::NAME(args)]` at `pos`, NAME an attribute
// macro of the table, the path optionally written `::kalmo::` or
// `kalmo_macros::`. The args may use any delimiter.
std::optional<MacroCall> match_attribute_macro(TreeList trees, size_t pos);

// `kalmo::NAME!(...)` at `pos`, NAME a function-like macro of the table,
// also under `kalmo_macros::`, with a leading `::`, or bare; never the tail
// of some other path such as `$crate::NAME!`.
std::optional<MacroCall> match_function_macro(TreeList trees, size_t pos);

// One past the item that starts at `pos`: its outer attributes, then the
// trees up to and including the first brace group or `;` at this level (the
// rest of the stream when there is neither).
size_t item_end(TreeList trees, size_t pos);

// `macro_rules! name { ... }` at `pos`: four trees whose body is a
// template, expanded only where the macro is used, never where it is
// defined.
bool is_macro_rules_definition(TreeList trees, size_t pos);

// Whether the trees [begin, begin + 2) are an outer attribute `#[...]`.
bool is_outer_attribute(TreeList trees, size_t begin);

}  // namespace kalmo::expand
