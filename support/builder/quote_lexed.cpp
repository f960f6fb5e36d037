/*
 * Fills a quote template by way of the full lexer. The template becomes a token tree first, and a
 * loop then walks it with an explicit stack of levels, copying plain trees and splicing in an
 * argument's trees at a hole. A finished level becomes one group at the end of its parent's
 * `filled`.
 */
#include "support/builder/quote_lexed.h"

#include <utility>

#include "support/tokens/lexer.h"
#include "tokens/vec.h"

namespace kalmo {

Optional<TokenStream> quote_with_lexer(Span span, Str rust_template,
                                       std::initializer_list<QuoteArg> args) {
  LexResult lexed = lex_with_span(rust_template, span);
  if (!lexed.ok()) return {};
  const TokenStream& tokens = lexed.tokens();

  // Rebuilds the template with the holes filled, innermost group last.
  struct Level {
    TreeList source;
    size_t index;
    Vec<TokenTree> filled;
    Delimiter delimiter;
  };
  Vec<Level> stack;
  stack.push_back({tokens.trees(), 0, {}, Delimiter::None});
  while (true) {
    Level& level = stack.back();
    const TreeList source = level.source;
    if (level.index == source.size()) {
      if (stack.size() == 1) return TokenStream(std::move(level.filled));
      TokenTree group = TokenTree::group(
          level.delimiter, TokenStream(std::move(level.filled)), span);
      stack.pop_back();
      stack.back().filled.push_back(std::move(group));
      continue;
    }
    const TokenTree& tree = source[level.index++];
    if (tree.is_group()) {
      // The push may move the levels, so `level` is not touched after it; the loop takes it
      // afresh.
      stack.push_back({tree.stream().trees(), 0, {}, tree.delimiter()});
      continue;
    }
    if (tree.is_punct('$') && level.index < source.size() &&
        source[level.index].is_ident()) {
      Str name = source[level.index].text();
      const QuoteArg* arg = nullptr;
      for (const QuoteArg& candidate : args) {
        // There is no break, so of two arguments with one name the last wins.
        if (candidate.name == name) arg = &candidate;
      }
      if (!arg) return {};
      ++level.index;
      // The template's lexer saw the `$` and made a punctuation character
      // before the hole joint; whether it is joint depends on what fills it.
      Vec<TokenTree>& filled = level.filled;
      // In `+$x` the index is now 3, so `source[0]` is the `+`. In `$a$b` the tree three back is
      // the name `a`, so punctuation that ended the value of `a` keeps its spacing. An empty value
      // makes the character alone.
      if (level.index >= 3 && !filled.empty() && filled.back().is_punct() &&
          filled.back().span() == span &&
          source[level.index - 3].is_punct(filled.back().punct_char())) {
        filled.back() = filled.back().with_spacing(
            !arg->value.empty() && arg->value[0].is_punct() ? Spacing::Joint
                                                            : Spacing::Alone);
      }
      level.filled.insert(level.filled.end(), arg->value.begin(),
                          arg->value.end());
      continue;
    }
    level.filled.push_back(tree);
  }
}

}  // namespace kalmo
