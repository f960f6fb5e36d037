#pragma once

// Errors found while expanding a file, and their rustc-style rendering.

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/tokens/lexer.h"
#include "support/tokens/source_map.h"
#include "tokens/token_stream.h"

namespace kalmo::expand {

struct Diagnostic {
  std::string message;
  Span start;
  Span end;
};

// Every `::core::compile_error! { "..." }` in `stream`, at any depth, in
// stream order: from the path's first `:` to the brace group. Bodies of
// `macro_rules!` definitions are not searched.
std::vector<Diagnostic> find_compile_errors(const TokenStream& stream);

// The value of a string literal (plain or raw), escapes resolved; nothing
// for any other tree.
std::optional<std::string> string_literal_value(const TokenTree& tree);

// Orders diagnostics by where they start in the file, keeping the order of
// those at the same place; the ones without a location go last.
void sort_by_location(std::vector<Diagnostic>& diagnostics,
                      const SourceMap& map);

// Prints as rustc does:
//
//   error: MESSAGE
//    --> FILE:LINE:COLUMN
//     |
//   LINE | source line
//     |     ^^^^^
//
// underlining from the start span to the end span, or to the end of the
// line when the end span is on a later line.
void print_diagnostic(std::ostream& out, const SourceMap& map,
                      const Diagnostic& diagnostic);

// A lex error, underlining the character at its position.
void print_lex_error(std::ostream& out, const SourceMap& map,
                     const LexError& error);

}  // namespace kalmo::expand
