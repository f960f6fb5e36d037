#pragma once

#include "tokens/str.h"

namespace kalmo::entry {

// Lower-cases an identifier's UTF-8 text for matching option names: the
// full Unicode lower-case mapping as Rust's `str::to_lowercase` applies it,
// `İ` to two code points and the final-sigma rule included, from a table
// generated from Rust's own lower-casing (lower_case_table.h). Invalid
// UTF-8 is copied unchanged; such a name can never match an option anyway.
Str to_lower_case(Str text);

}  // namespace kalmo::entry
