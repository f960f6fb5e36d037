#pragma once

// The lexer of quote templates, which tools/template_tokens runs ahead of
// time for the library's own templates (entry/templates.inc), and `quote`
// of a template lexed now, for tests.

#include <initializer_list>

#include "builder/quote.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace kalmo {

// Lexes `rust_template` into `tokens`. Returns false for a template outside
// the plain style of generated code (a lifetime, a comment, an escape, a
// raw or prefixed literal, a float, an unbalanced delimiter, groups nested
// deeper than `kMaxTemplateDepth`).
bool lex_template(Str rust_template, Vec<QuoteToken>& tokens);

// Numbers the identifiers among `tokens` of `rust_template` (their `byte`)
// by their texts' places in `words`, adding the texts not yet in it: the
// templates of one program numbered in turn with one list share the
// numbers of their words (see `TokenTree::word`). Marks the plain strings
// among the literals (`byte` 1). Returns false past 255 words.
bool mark_words(Str rust_template, Vec<QuoteToken>& tokens, Vec<Str>& words);

// The most uses of any one hole name among `tokens` of `rust_template`
// (`LexedTemplate::hole_repeats`).
size_t hole_repeats(Str rust_template, const Vec<QuoteToken>& tokens);

// `quote` of `rust_template` lexed now; its words point into the text,
// which must outlive the trees. A template outside the plain style is a
// bug (`quote_template_bug`).
TokenStream quote(Span span, Str rust_template,
                  std::initializer_list<QuoteArg> args = {});

}  // namespace kalmo
