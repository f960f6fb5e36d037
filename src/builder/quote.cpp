#include "builder/quote.h"

#include <cassert>
#include <cstddef>
#include <utility>

#include "builder/macro_error.h"
#include "tokens/text.h"
#include "tokens/vec.h"

namespace kalmo {

namespace {

const QuoteArg* find_arg(std::initializer_list<QuoteArg> args, Str name) {
  for (const QuoteArg& arg : args) {
    if (arg.name == name) return &arg;
  }
  return nullptr;
}

// The spacing of template punctuation written just before a hole: joint
// only when the hole's first tree is punctuation too.
Spacing spacing_before(const TokenStream& value) {
  return !value.empty() && value[0].is_punct() ? Spacing::Joint
                                               : Spacing::Alone;
}

// Fills in the tokens of a template; returns false, with the name in
// `unknown`, for a hole that no argument fills.
bool fill(Span span, const LexedTemplate& t,
          std::initializer_list<QuoteArg> args, TokenStream& out,
          Str& unknown) {
  // The trees of all open groups lie in one vector, each group's after its
  // parent's; a closing delimiter moves its group's trees into a stream of
  // exactly their number. One growing vector instead of one per group
  // spares most of the reallocations.
  struct Open {
    size_t first;  // index of the group's first tree in `trees`
    Delimiter delimiter;
  };
  const char* text = t.text.data();
  Vec<TokenTree> trees;
  trees.reserve(t.count + 8);
  Vec<Open> open;
  for (size_t k = 0; k < t.count; ++k) {
    const QuoteToken token = t.tokens[k];
    switch (token.kind) {
      case QuoteToken::kIdent:
        trees.push_back(TokenTree::static_ident(
            Str(text + token.start, token.length), span));
        break;
      case QuoteToken::kLiteral:
        trees.push_back(TokenTree::static_literal(
            Str(text + token.start, token.length), span));
        break;
      case QuoteToken::kPunctAlone:
      case QuoteToken::kPunctJoint:
        trees.push_back(TokenTree::punct(static_cast<char>(token.byte),
                                         token.kind == QuoteToken::kPunctJoint
                                             ? Spacing::Joint
                                             : Spacing::Alone,
                                         span));
        break;
      case QuoteToken::kOpen:
        open.push_back({trees.size(), token.byte == '(' ? Delimiter::Parenthesis
                                      : token.byte == '[' ? Delimiter::Bracket
                                                          : Delimiter::Brace});
        break;
      case QuoteToken::kClose: {
        const Open group = open.back();
        open.pop_back();
        TokenStream inner(trees.begin() + group.first,
                          trees.size() - group.first);
        trees.truncate(group.first);
        trees.push_back(TokenTree::group(group.delimiter, inner, span));
        break;
      }
      case QuoteToken::kHole: {
        const Str name(text + token.start, token.length);
        const QuoteArg* arg = find_arg(args, name);
        if (arg == nullptr) {
          unknown = name;
          return false;
        }
        // Punctuation written just before the hole joins its first tree
        // only when that is punctuation too.
        const QuoteToken::Kind before =
            k > 0 ? static_cast<QuoteToken::Kind>(t.tokens[k - 1].kind)
                  : QuoteToken::kIdent;
        if (before == QuoteToken::kPunctAlone ||
            before == QuoteToken::kPunctJoint) {
          trees.back() = trees.back().with_spacing(spacing_before(arg->value));
        }
        trees.insert(trees.end(), arg->value.begin(), arg->value.end());
        break;
      }
    }
  }
  out = TokenStream(std::move(trees));
  return true;
}

TokenStream fill_or_report(Span span, const LexedTemplate& t,
                           std::initializer_list<QuoteArg> args) {
  TokenStream filled;
  Str unknown;
  if (fill(span, t, args, filled, unknown)) return filled;
  return quote_template_bug(span, t.text,
                            concat({"uses unknown `$", unknown, "`"}));
}

}  // namespace

TokenStream quote(Span span, const LexedTemplate& rust_template,
                  std::initializer_list<QuoteArg> args) {
  return fill_or_report(span, rust_template, args);
}

TokenStream quote_template_bug(Span span, Str rust_template, Str problem) {
  assert(false && "bad quote template");
  return MacroError::at(span, concat({"internal error in kalmo_macros: quote "
                                      "template `",
                                      rust_template, "` ", problem}))
      .render();
}

}  // namespace kalmo
