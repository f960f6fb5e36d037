#include "entry/literal_values.h"

#include <utility>

#include "builder/macro_error.h"
#include "syntax/parse.h"
#include "tokens/path_lexer.h"
#include "tokens/text.h"

namespace kalmo::entry {

namespace {

using Kind = syntax::Lit::Kind;

// "Failed to parse value of `{name}` as {type}{ending}".
Str failure(Str name, Str type, Str ending) {
  return concat({"Failed to parse value of `", name, "` as ", type, ending});
}

MacroError wrong_kind(Span span, Str name, Str type) {
  return MacroError::at(span, failure(name, type, "."));
}

// The base-10 digits of an integer literal's value as an unsigned 64-bit
// value; the reasons are those of Rust's own integer conversion.
Result<uint64_t> parse_decimal_u64(Str digits, Span span, Str name) {
  constexpr uint64_t kMax = UINT64_MAX;
  auto refused = [&](Str reason) {
    return MacroError::at(span, failure(name, "integer: ", reason));
  };
  if (digits.empty()) return refused("cannot parse integer from empty string");
  uint64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return refused("invalid digit found in string");
    uint64_t digit = static_cast<uint64_t>(ch - '0');
    if (value > (kMax - digit) / 10) {
      return refused("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<Str> parse_string(syntax::Lit literal, Span span, Str name) {
  switch (literal.kind) {
    case Kind::Str:
      return literal.value;
    case Kind::Unclassified:
      return literal.token.text();
    default:
      return wrong_kind(span, name, "string");
  }
}

Result<uint64_t> parse_int(syntax::Lit literal, Span span, Str name) {
  if (literal.kind != Kind::Int) return wrong_kind(span, name, "integer");
  return parse_decimal_u64(literal.value, span, name);
}

Result<bool> parse_bool(syntax::Lit literal, Span span, Str name) {
  if (literal.kind != Kind::Bool) return wrong_kind(span, name, "bool");
  return literal.bool_value();
}

Result<syntax::Path> parse_path(syntax::Lit literal, Span span, Str name) {
  if (literal.kind != Kind::Str) return wrong_kind(span, name, "path");
  // Whatever goes wrong below, the user sees the contents that were not a
  // path rather than the parser's own wording.
  MacroError not_a_path = MacroError::at(
      span, failure(name, "path: \"", concat({literal.value, "\""})));

  if (!literal.suffix.empty()) return not_a_path;
  Optional<TokenStream> tokens = lex_path_text(literal.value, literal.span());
  if (!tokens) return not_a_path;
  Result<syntax::Path> path =
      syntax::parse_all(*tokens, syntax::parse_type_path);
  if (!path.ok()) return not_a_path;
  return path.take();
}

}  // namespace kalmo::entry
