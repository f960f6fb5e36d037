/*
 * Expands `$name` by lexing the source and walking its trees. `substitute` and `substitute_in`
 * call each other, so a fragment's own text is expanded before it is wrapped. Fragments must not
 * refer back to themselves, directly or through others, or the recursion has no end.
 */
#include "fragment_support.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace kalmo {

namespace {

// Test inputs nest a few levels only, so plain recursion will do.
TokenStream substitute_in(const TokenStream& stream,
                          const Fragments& fragments) {
  Vec<TokenTree> out;
  for (size_t i = 0; i < stream.size(); ++i) {
    const TokenTree& tree = stream[i];
    if (tree.is_punct('$') && i + 1 < stream.size() &&
        stream[i + 1].is_ident()) {
      auto fragment = fragments.find(std::string(stream[i + 1].text()));
      // An unknown name falls through: the `$` is copied as it is, and the identifier on the next
      // round.
      if (fragment != fragments.end()) {
        TokenStream contents = substitute(fragment->second, fragments);
        out.push_back(TokenTree::group(Delimiter::None, contents, tree.span()));
        // Skips the name, which the group has replaced.
        ++i;
        continue;
      }
    }
    if (tree.is_group()) {
      out.push_back(TokenTree::group(tree.delimiter(),
                                     substitute_in(tree.stream(), fragments),
                                     tree.span()));
    } else {
      out.push_back(tree);
    }
  }
  return TokenStream(std::move(out));
}

}  // namespace

TokenStream substitute(std::string_view source, const Fragments& fragments) {
  return substitute_in(lex_ok(source), fragments);
}

}  // namespace kalmo
