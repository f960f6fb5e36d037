#pragma once

// Typed values of the options of `main` and `test`, read from the literal
// that follows `name =`. Every refusal names the option and the expected
// type, and stands at the given span.

#include <cstdint>

#include "builder/result.h"
#include "syntax/lit.h"
#include "syntax/path.h"
#include "tokens/span.h"
#include "tokens/str.h"

namespace kalmo::entry {

// A string literal's value (escapes resolved, any suffix ignored), or the
// source text of a literal that fits no literal kind.
Result<Str> parse_string(syntax::Lit literal, Span span, Str name);

// An integer literal whose value fits in 64 bits unsigned, whatever its
// radix and suffix.
Result<uint64_t> parse_int(syntax::Lit literal, Span span, Str name);

// `true` or `false`; the strings "true" and "false" are refused.
Result<bool> parse_bool(syntax::Lit literal, Span span, Str name);

// A string literal without suffix whose contents are exactly one path of
// identifiers and `::`, as paths to modules are written (generic arguments,
// which no such path holds, are refused); every token of the path carries
// the literal's span.
Result<syntax::Path> parse_path(syntax::Lit literal, Span span, Str name);

}  // namespace kalmo::entry
