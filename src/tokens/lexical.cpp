/*
 * Tells which names may follow `r#` by exact match: `self` is refused, `selfish` passes.
 */
#include "tokens/lexical.h"

namespace kalmo {

bool can_be_raw(Str name) {
  return name != "_" && name != "self" && name != "Self" && name != "super" &&
         name != "crate";
}

}  // namespace kalmo
