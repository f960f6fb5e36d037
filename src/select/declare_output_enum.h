#pragma once

#include "select/expansion.h"
#include "tokens/token_stream.h"

namespace kalmo::select {

// Declares `Out`, with one variant `_k` per branch wrapping a value of the
// type parameter `_k` plus `Disabled`, and `Mask`, the smallest unsigned
// integer with a bit per branch. The branch count is the number of trees in
// the input's first group. Aborts on other input or more than 64 branches.
Expansion declare_output_enum(TokenStream input);

}  // namespace kalmo::select
