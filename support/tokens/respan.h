#pragma once

// Copies of token trees with every span replaced.

#include "tokens/span.h"
#include "tokens/token_stream.h"

namespace kalmo {

// The same trees, every token and group at any depth carrying `span`.
TokenStream respan(const TokenStream& tokens, Span span);

}  // namespace kalmo
