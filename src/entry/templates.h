#pragma once

// The templates of the generated code (entry/templates.inc), each with its
// tokens lexed ahead of time (entry/template_tokens.inc), so that an
// expansion only fills them in.

#include <cstddef>

#include "builder/quote.h"

namespace kalmo::entry::templates {

#define KALMO_TEMPLATE(name, text) inline constexpr char name##Text[] = text;
#include "entry/templates.inc"
#undef KALMO_TEMPLATE

#include "entry/template_tokens.inc"

#define KALMO_TEMPLATE(name, text)                           \
  inline constexpr LexedTemplate name{                       \
      Str(name##Text, sizeof(name##Text) - 1), name##Tokens, \
      sizeof(name##Tokens) / sizeof(name##Tokens[0]), name##HoleRepeats};
#include "entry/templates.inc"
#undef KALMO_TEMPLATE

}  // namespace kalmo::entry::templates
