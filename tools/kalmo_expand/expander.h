#pragma once

// Expands every use of the library's macros in a lexed file, the way the
// compiler would: outermost first, each output expanded again.

#include <vector>

#include "diagnostics.h"
#include "macro_call.h"
#include "support/tokens/source_map.h"
#include "tokens/token_stream.h"

namespace kalmo::expand {

class Expander {
 public:
  // How many expansions may nest inside each other's output.
  static constexpr int kRecursionLimit = 128;

  // `map` made the spans of the file; the expander adds the spans of the
  // macro calls to it.
  explicit Expander(SourceMap& map) : map_(map) {}

  TokenStream expand(const TokenStream& file) { return expand_stream(file, 0); }

  // The expansions that aborted, at their calls.
  const std::vector<Diagnostic>& aborted() const { return aborted_; }

 private:
  // Walks `stream` at any depth without recursion; recurses only into the
  // output of a macro call, at most kRecursionLimit times.
  TokenStream expand_stream(const TokenStream& stream, int depth);

  // Runs the macro; the output with call_site spans placed at the call and
  // with the macro uses inside it expanded, or nothing when it aborted.
  std::optional<TokenStream> run(const MacroCall& call, TokenStream args,
                                 TokenStream input, bool is_attribute,
                                 int depth);

  // A span from the start of `start` to the end of `end`.
  Span cover(Span start, Span end);

  SourceMap& map_;
  std::vector<Diagnostic> aborted_;
};

// `stream` with every call_site span replaced by `span`; trees without any
// are shared, not copied. Works at any depth.
TokenStream place_call_site(const TokenStream& stream, Span span);

}  // namespace kalmo::expand
