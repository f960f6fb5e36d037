#include "entry/literal_values.h"

#include <utility>

#include "syntax/parse.h"
#include "tokens/lexer.h"
#include "tokens/macro_error.h"

namespace kalmo::entry {

namespace {

using Kind = syntax::Lit::Kind;

// "Failed to parse value of `{name}` as {type}" without the ending.
std::string failure_head(std::string_view name, std::string_view type) {
  std::string message = "Failed to parse value of `";
  message += name;
  message += "` as ";
  message += type;
  return message;
}

MacroError wrong_kind(Span span, std::string_view name, std::string_view type) {
  return MacroError::at(span, failure_head(name, type) + ".");
}

// The base-10 digits of an integer literal's value as an unsigned 64-bit
// value; the reasons are those of Rust's own integer conversion.
Result<uint64_t> parse_decimal_u64(std::string_view digits, Span span,
                                   std::string_view name) {
  constexpr uint64_t kMax = UINT64_MAX;
  auto failure = [&](std::string_view reason) {
    std::string message = failure_head(name, "integer: ");
    message += reason;
    return MacroError::at(span, std::move(message));
  };
  if (digits.empty()) return failure("cannot parse integer from empty string");
  uint64_t value = 0;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return failure("invalid digit found in string");
    uint64_t digit = static_cast<uint64_t>(ch - '0');
    if (value > (kMax - digit) / 10) {
      return failure("number too large to fit in target type");
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Result<std::string> parse_string(syntax::Lit literal, Span span,
                                 std::string_view name) {
  switch (literal.kind) {
    case Kind::Str:
      return std::move(literal.value);
    case Kind::Unclassified:
      return std::string(literal.token.text());
    default:
      return wrong_kind(span, name, "string");
  }
}

Result<uint64_t> parse_int(syntax::Lit literal, Span span,
                           std::string_view name) {
  if (literal.kind != Kind::Int) return wrong_kind(span, name, "integer");
  return parse_decimal_u64(literal.value, span, name);
}

Result<bool> parse_bool(syntax::Lit literal, Span span, std::string_view name) {
  if (literal.kind != Kind::Bool) return wrong_kind(span, name, "bool");
  return literal.bool_value();
}

Result<syntax::Path> parse_path(syntax::Lit literal, Span span,
                                std::string_view name) {
  if (literal.kind != Kind::Str) return wrong_kind(span, name, "path");
  // Whatever goes wrong below, the user sees the contents that were not a
  // path rather than the parser's own wording.
  std::string message = failure_head(name, "path: \"");
  message += literal.value;
  message += '"';
  MacroError not_a_path = MacroError::at(span, std::move(message));

  if (!literal.suffix.empty()) return not_a_path;
  LexResult lexed = lex_with_span(literal.value, literal.span());
  if (!lexed.ok()) return not_a_path;
  Result<syntax::Path> path =
      syntax::parse_all(lexed.tokens(), syntax::parse_type_path);
  if (!path.ok()) return not_a_path;
  return path.take();
}

}  // namespace kalmo::entry
