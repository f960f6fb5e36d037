#pragma once

#include "tokens/token_stream.h"

namespace kalmo::select {

// The body of `select_priv_clean_pattern`: the input read as one pattern
// without top-level alternatives, given back without the binding modes of
// its identifier patterns (`ref`, `mut`, `ref mut`, `ref pin mut`, …) and
// the `mut`, `pin mut` or `pin const` of its reference patterns, at every
// depth of nesting. Input that does not read as such a pattern is returned
// as it is (the same stream). Never fails.
TokenStream clean_pattern_macro(const TokenStream& input);

}  // namespace kalmo::select
