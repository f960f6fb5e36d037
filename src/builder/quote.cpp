#include "builder/quote.h"

#include <cassert>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tokens/lexer.h"
#include "tokens/macro_error.h"

namespace kalmo {

namespace {

TokenStream template_bug(Span span, std::string message) {
  assert(false && "bad quote template");
  return MacroError::at(span, "internal error in kalmo_macros: " + message)
      .render();
}

const QuoteArg* find_arg(std::initializer_list<QuoteArg> args,
                         std::string_view name) {
  for (const QuoteArg& arg : args) {
    if (arg.name == name) return &arg;
  }
  return nullptr;
}

}  // namespace

TokenStream quote(Span span, std::string_view rust_template,
                  std::initializer_list<QuoteArg> args) {
  LexResult lexed = lex_with_span(rust_template, span);
  if (const LexError* error = std::get_if<LexError>(&lexed)) {
    return template_bug(span, "quote template `" + std::string(rust_template) +
                                  "` does not lex: " + error->message);
  }
  const TokenStream& tokens = std::get<TokenStream>(lexed);

  // Rebuilds the template with the holes filled, innermost group last.
  struct Level {
    const std::vector<TokenTree>* source;
    size_t index;
    std::vector<TokenTree> filled;
    Delimiter delimiter;
  };
  std::vector<Level> stack;
  stack.push_back({&tokens.trees(), 0, {}, Delimiter::None});
  while (true) {
    Level& level = stack.back();
    const std::vector<TokenTree>& source = *level.source;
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
      stack.push_back({&tree.stream().trees(), 0, {}, tree.delimiter()});
      continue;
    }
    if (tree.is_punct('$') && level.index < source.size() &&
        source[level.index].is_ident()) {
      const std::string& name = source[level.index].text();
      const QuoteArg* arg = find_arg(args, name);
      if (!arg) {
        return template_bug(span, "quote template `" +
                                      std::string(rust_template) +
                                      "` uses unknown `$" + name + "`");
      }
      ++level.index;
      // The template's lexer saw the `$` and made a punctuation character
      // before the hole joint; whether it is joint depends on what fills it.
      std::vector<TokenTree>& filled = level.filled;
      if (level.index >= 3 && !filled.empty() && filled.back().is_punct() &&
          filled.back().span() == span &&
          source[level.index - 3].is_punct(filled.back().punct_char())) {
        bool joins = !arg->value.empty() && arg->value[0].is_punct();
        filled.back() =
            filled.back().with_spacing(joins ? Spacing::Joint : Spacing::Alone);
      }
      level.filled.insert(level.filled.end(), arg->value.begin(),
                          arg->value.end());
      continue;
    }
    level.filled.push_back(tree);
  }
}

}  // namespace kalmo
