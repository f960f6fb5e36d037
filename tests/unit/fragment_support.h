#pragma once

// Token streams as rustc hands them to a procedural macro that a
// `macro_rules!` expansion calls: every interpolated fragment (`$m:meta`,
// `$vis:vis`, `$t:ty`, `$body:block`, …) arrives in an invisible group.

#include <map>
#include <string>
#include <string_view>

#include "tokens/token_stream.h"

namespace kalmo {

using Fragments = std::map<std::string, std::string, std::less<>>;

// Lexes `source` (with `lex_ok`) and replaces every `$name` whose name is in
// `fragments` by an invisible group holding that fragment's lexed text, in
// which `$name`s are replaced in turn: "$inner" as a fragment's text gives a
// fragment that a second macro received and handed on. An empty text gives
// an empty group, as an empty `$vis` does. The group has the span of the
// `$`, as rustc gives it the span of the place of substitution.
TokenStream substitute(std::string_view source, const Fragments& fragments);

}  // namespace kalmo
