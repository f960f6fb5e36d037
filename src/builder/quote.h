#pragma once

// Quasi-quoting: generated code written as Rust source with `$name` holes.
//
//   quote(span, "let body = async $body;", {{"body", body}})
//
// The template is read on every call (the library keeps nothing between
// calls), so templates are meant to be short pieces of code. Templates in
// the plain style of generated code are read in one pass; any other Rust
// goes through the lexer.

#include <initializer_list>

#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

// A stream bound to a `$name` hole of a template.
struct QuoteArg {
  Str name;
  TokenStream value;
};

// The tokens of `rust_template`, each carrying `span`, with every `$name`
// (a `$` followed by an identifier, at any depth) replaced by the trees of
// the argument `name`, which keep their own spans. A `$` that is not followed
// by an identifier stays as it is. A template that does not lex or names an
// unknown argument is a bug in the caller: debug builds assert; release
// builds give a `::core::compile_error!` invocation that says so.
TokenStream quote(Span span, Str rust_template,
                  std::initializer_list<QuoteArg> args = {});

namespace detail {
// `quote`, always through the lexer: the reference that the one-pass
// reading must agree with.
TokenStream quote_with_lexer(Span span, Str rust_template,
                             std::initializer_list<QuoteArg> args = {});
}  // namespace detail

}  // namespace kalmo
