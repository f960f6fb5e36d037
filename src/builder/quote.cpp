#include "builder/quote.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>

#include "builder/macro_error.h"
#include "tokens/text.h"
#include "tokens/token_arena.h"
#include "tokens/vec.h"

namespace kalmo {

namespace {

const QuoteArg* find_arg(std::initializer_list<QuoteArg> args, Str name) {
  for (const QuoteArg& arg : args) {
    // Most names that differ differ in length.
    if (arg.name.size() == name.size() && arg.name == name) return &arg;
  }
  return nullptr;
}

// The spacing of template punctuation written just before a hole: joint
// only when the hole's first tree is punctuation too.
Spacing spacing_before(const TokenStream& value) {
  return !value.empty() && value[0].is_punct() ? Spacing::Joint
                                               : Spacing::Alone;
}

// Fills in the tokens of a template; returns false, with what is wrong in
// `problem`, for a hole that no argument fills or groups that do not nest
// as templates do.
bool fill(Span span, const LexedTemplate& t,
          std::initializer_list<QuoteArg> args, TokenStream& out,
          Str& problem) {
  const char* text = t.text.data();
  // Room in the arena for every tree at once, the holes' trees included:
  // the trees are written in place, and the top level is the stream. No
  // argument fills more holes than one name has.
  size_t room = 0;
  for (const QuoteArg& arg : args) room += arg.value.size();
  room = t.count + t.hole_repeats * room;
  auto* trees = static_cast<TokenTree*>(
      current_arena().allocate(room * sizeof(TokenTree)));
  size_t n = 0;
  // The trees of all open groups lie in `trees`, each group's after its
  // parent's; a closing delimiter copies its group's trees into a stream
  // of their own and puts the group in their place.
  struct Open {
    size_t first;  // index of the group's first tree in `trees`
    Delimiter delimiter;
  };
  Open open[kMaxTemplateDepth];
  size_t depth = 0;
  for (size_t k = 0; k < t.count; ++k) {
    const QuoteToken token = t.tokens[k];
    switch (token.kind) {
      case QuoteToken::kIdent:
        new (&trees[n++]) TokenTree(TokenTree::static_ident(
            Str(text + token.start, token.length), span, token.byte));
        break;
      case QuoteToken::kLiteral:
        new (&trees[n++]) TokenTree(TokenTree::static_literal(
            Str(text + token.start, token.length), span, token.byte != 0));
        break;
      case QuoteToken::kPunctAlone:
      case QuoteToken::kPunctJoint:
        new (&trees[n++]) TokenTree(TokenTree::known_punct(
            static_cast<char>(token.byte),
            token.kind == QuoteToken::kPunctJoint ? Spacing::Joint
                                                  : Spacing::Alone,
            span));
        break;
      case QuoteToken::kOpen:
        if (depth == kMaxTemplateDepth) {
          problem = "nests groups too deeply";
          return false;
        }
        open[depth++] = {n, token.byte == '('   ? Delimiter::Parenthesis
                            : token.byte == '[' ? Delimiter::Bracket
                                                : Delimiter::Brace};
        break;
      case QuoteToken::kClose: {
        if (depth == 0) {
          problem = "closes a group it did not open";
          return false;
        }
        const Open group = open[--depth];
        TokenStream inner(trees + group.first, n - group.first);
        n = group.first;
        new (&trees[n++])
            TokenTree(TokenTree::group(group.delimiter, inner, span));
        break;
      }
      case QuoteToken::kHole: {
        const QuoteArg* arg =
            find_arg(args, Str(text + token.start, token.length));
        if (arg == nullptr) {
          problem = concat(
              {"uses unknown `$", Str(text + token.start, token.length), "`"});
          return false;
        }
        // Punctuation written just before the hole joins its first tree
        // only when that is punctuation too.
        const uint8_t before =
            k > 0 ? t.tokens[k - 1].kind : uint8_t{QuoteToken::kIdent};
        if (before == QuoteToken::kPunctAlone ||
            before == QuoteToken::kPunctJoint) {
          trees[n - 1] = trees[n - 1].with_spacing(spacing_before(arg->value));
        }
        const TreeList value = arg->value.trees();
        if (!value.empty()) {
          std::memcpy(static_cast<void*>(trees + n), value.data(),
                      value.size() * sizeof(TokenTree));
          n += value.size();
        }
        break;
      }
    }
  }
  out = TokenStream::adopt(trees, n);
  return true;
}

}  // namespace

TokenStream quote(Span span, const LexedTemplate& rust_template,
                  std::initializer_list<QuoteArg> args) {
  TokenStream filled;
  Str problem;
  if (fill(span, rust_template, args, filled, problem)) return filled;
  return quote_template_bug(span, rust_template.text, problem);
}

TokenStream quote_template_bug(Span span, Str rust_template, Str problem) {
  assert(false && "bad quote template");
  return MacroError::at(span, concat({"internal error in kalmo_macros: quote "
                                      "template `",
                                      rust_template, "` ", problem}))
      .render();
}

}  // namespace kalmo
