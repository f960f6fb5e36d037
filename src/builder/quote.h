#pragma once

// Quasi-quoting: generated code written as Rust source with `$name` holes.
//
//   quote(span, "let body = async $body;", {{"body", body}})
//
// Templates are short pieces of code in the plain style of generated code:
// ASCII identifiers, punctuation, groups, `$name` holes, string literals
// without escapes and decimal integers. A template is lexed into
// `QuoteToken`s and those are filled in; the templates of the library's own
// generated code are lexed ahead of time (`LexedTemplate`), so that a call
// only fills them in.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"
#include "tokens/vec.h"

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

// One token of a template: a word, a punctuation, a delimiter or a hole.
// `start` and `length` locate a word's text, or a hole's name, in the
// template.
struct QuoteToken {
  enum Kind : uint8_t {
    kIdent,
    kLiteral,     // a decimal integer or a string literal
    kPunctAlone,  // `byte` is the character
    kPunctJoint,  // followed directly by another punctuation
    kOpen,        // `byte` is the opening delimiter
    kClose,
    kHole,
  };
  uint8_t kind;
  uint8_t byte;
  uint16_t length;
  uint32_t start;
};

// A template with its tokens, lexed ahead of time.
struct LexedTemplate {
  Str text;
  const QuoteToken* tokens;
  size_t count;
};

// Lexes `rust_template` into `tokens`. Returns false for a template outside
// the plain style (a lifetime, a comment, an escape, a raw or prefixed
// literal, a float, an unbalanced delimiter).
bool lex_template(Str rust_template, Vec<QuoteToken>& tokens);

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

// The same for a template lexed ahead of time.
TokenStream quote(Span span, const LexedTemplate& rust_template,
                  std::initializer_list<QuoteArg> args = {});

}  // namespace kalmo
