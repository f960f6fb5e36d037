#pragma once

// Quasi-quoting: generated code written as Rust source with `$name` holes.
//
//   quote(span, templates::kBodyBinding, {{"body", body}})
//
// where the template is `let body = async $body;`. Templates are short
// pieces of code in the plain style of generated code: ASCII identifiers,
// punctuation, groups, `$name` holes, string literals without escapes and
// decimal integers. They are lexed ahead of time into `QuoteToken`s (the
// library's own in entry/templates.inc; the lexer is
// support/builder/template_lexer.h), so that a call only fills them in.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

// One token of a template: a word, a punctuation, a delimiter or a hole.
// `start` and `length` locate a word's text, or a hole's name, in the
// template. An identifier's `byte` is its number among the words of the
// library's templates, or 0 (see `TokenTree::word`); a literal's is 1 for
// a plain string (see `TokenTree::static_literal`).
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

// The deepest that a template nests its groups.
inline constexpr size_t kMaxTemplateDepth = 16;

// A template with its tokens, lexed ahead of time. The template's text
// outlives every call: the generated trees point into it. `hole_repeats` is
// the most uses of any one hole name (0 without holes), which bounds the
// room that the arguments take.
struct LexedTemplate {
  Str text;
  const QuoteToken* tokens;
  size_t count;
  size_t hole_repeats;
};

// A stream bound to a `$name` hole of a template.
struct QuoteArg {
  Str name;
  TokenStream value;
};

// The tokens of `rust_template`, each carrying `span`, with every `$name`
// (a `$` followed by an identifier, at any depth) replaced by the trees of
// the argument `name`, which keep their own spans. A template naming an
// unknown argument, or nesting groups deeper than `kMaxTemplateDepth`, is a
// bug in the caller, which `quote_template_bug` reports.
TokenStream quote(Span span, const LexedTemplate& rust_template,
                  std::initializer_list<QuoteArg> args = {});

// What a bug in a template gives: debug builds assert; release builds give
// a `::core::compile_error!` invocation that names the template and the
// problem.
TokenStream quote_template_bug(Span span, Str rust_template, Str problem);

}  // namespace kalmo
