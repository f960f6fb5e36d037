#pragma once

// The code generation of `main` and `test`: the annotated `async fn`
// becomes an ordinary function that builds a runtime and blocks on the
// function's body, turned into an `async` block.

#include "entry/configuration.h"
#include "entry/item_fn.h"
#include "tokens/token_stream.h"

namespace kalmo::entry {

// Never fails. `is_test` adds the standard test attribute and pins the
// body's future with an explicit type.
TokenStream parse_knobs(ItemFn input, bool is_test, FinalConfig config);

}  // namespace kalmo::entry
