#pragma once

// Quasi-quoting: generated code written as Rust source with `$name` holes.
//
//   quote(span, "let body = async $body;", {{"body", body}})
//
// The template is read on every call (the library keeps nothing between
// calls), in one pass, so templates are short pieces of code in the plain
// style of generated code: ASCII identifiers, punctuation, groups, `$name`
// holes, string literals without escapes and decimal integers.

#include <cstddef>
#include <initializer_list>

#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

// The text of a template: a string literal, whose words the generated
// trees point into instead of copying them. A table of literals is passed
// through `from_literal`.
class QuoteTemplate {
 public:
  template <std::size_t N>
  constexpr QuoteTemplate(const char (&literal)[N])  // NOLINT: a literal
      : text_(literal, N - 1) {}
  static constexpr QuoteTemplate from_literal(const char* literal) {
    return QuoteTemplate(Str(literal));
  }

  constexpr Str text() const { return text_; }

 private:
  constexpr explicit QuoteTemplate(Str text) : text_(text) {}
  Str text_;
};

// A stream bound to a `$name` hole of a template.
struct QuoteArg {
  Str name;
  TokenStream value;
};

// The tokens of `rust_template`, each carrying `span`, with every `$name`
// (a `$` followed by an identifier, at any depth) replaced by the trees of
// the argument `name`, which keep their own spans. A `$` that is not followed
// by an identifier stays as it is. A template in another style or naming an
// unknown argument is a bug in the caller: debug builds assert; release
// builds give a `::core::compile_error!` invocation that says so.
TokenStream quote(Span span, QuoteTemplate rust_template,
                  std::initializer_list<QuoteArg> args = {});

}  // namespace kalmo
