#pragma once

// Keyword classes of the 2021 edition. `_` counts as a strict keyword here:
// it is never an identifier where an identifier is expected.

#include "tokens/str.h"

namespace kalmo::syntax {

// `as break const … while async await dyn _`, `self`, `Self`, `crate`,
// `super`, `true`, `false`.
bool is_strict_keyword(Str word);
// `abstract become box do final macro override priv typeof unsized virtual
// yield try`.
bool is_reserved_keyword(Str word);
// Strict or reserved: a non-raw identifier with this text cannot name
// anything.
bool is_keyword(Str word);
// `self`, `Self`, `super`, `crate` and `$crate`: the keywords that may be
// path segments.
bool is_path_segment_keyword(Str word);

}  // namespace kalmo::syntax
