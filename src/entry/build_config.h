#pragma once

// Turns the argument list of `#[kalmo::main(…)]`/`#[kalmo::test(…)]` into
// a validated configuration.

#include "builder/result.h"
#include "entry/configuration.h"
#include "entry/item_fn.h"
#include "syntax/attr.h"
#include "tokens/vec.h"

namespace kalmo::entry {

// Checks that the function is `async`, applies each `name = literal` item
// to a fresh configuration and builds it. The first problem ends the walk.
Result<FinalConfig> build_config(const ItemFn& input,
                                 ArenaList<syntax::AttrArg> args, bool is_test,
                                 bool multi_thread_enabled);

}  // namespace kalmo::entry
