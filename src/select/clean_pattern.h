#pragma once

#include "syntax/pat.h"
#include "tokens/token_stream.h"

namespace kalmo::select {

// The body of `select_priv_clean_pattern`: the input read as one pattern
// without top-level alternatives, printed back without its binding-mode
// keywords. Input that does not read as such a pattern is returned as it
// is (the same stream). Never fails.
TokenStream clean_pattern_macro(const TokenStream& input);

// Removes `ref` and `mut` from identifier patterns and `mut` from reference
// patterns, at every depth of nesting.
void clean_pattern(syntax::Pat& pattern);

}  // namespace kalmo::select
