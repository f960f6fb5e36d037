/*
 * Lexes each template's text again and compares the result with the stored token table, so a
 * template edited without regenerating its table fails here.
 */
#include "entry/templates.h"

#include <gtest/gtest.h>

#include <string>

#include "builder/quote.h"
#include "support/builder/template_lexer.h"

namespace kalmo::entry {
namespace {

std::string describe(const QuoteToken& token) {
  return std::to_string(token.kind) + "/" + std::to_string(token.byte) + "/" +
         std::to_string(token.start) + "+" + std::to_string(token.length);
}

// The tables of tokens are written ahead of time: each must still be what
// the lexer makes of its template.
TEST(Templates, TokenTablesAreTheLexersTokensOfTheirTemplates) {
  const LexedTemplate all[] = {
#define KALMO_TEMPLATE(name, text) templates::name,
#include "entry/templates.inc"
#undef KALMO_TEMPLATE
  };
  // Expanding the same list a second time keeps `names[i]` in step with `all[i]`.
  const char* names[] = {
#define KALMO_TEMPLATE(name, text) #name,
#include "entry/templates.inc"
#undef KALMO_TEMPLATE
  };
  // One word list is handed on through all the templates, while `lexed` starts empty for each.
  Vec<Str> words;
  for (size_t i = 0; i < std::size(all); ++i) {
    SCOPED_TRACE(names[i]);
    Vec<QuoteToken> lexed;
    ASSERT_TRUE(lex_template(all[i].text, lexed));
    ASSERT_TRUE(mark_words(all[i].text, lexed, words));
    // This has to stop the test on a mismatch: the loop below indexes the stored table up to
    // `lexed.size()`.
    ASSERT_EQ(lexed.size(), all[i].count)
        << "stale src/entry/template_tokens.inc: run "
           "tools/template_tokens/write.sh";
    EXPECT_EQ(hole_repeats(all[i].text, lexed), all[i].hole_repeats)
        << "run tools/template_tokens/write.sh";
    for (size_t k = 0; k < lexed.size(); ++k) {
      EXPECT_EQ(describe(all[i].tokens[k]), describe(lexed[k]))
          << "token " << k << ": run tools/template_tokens/write.sh";
    }
  }
}

}  // namespace
}  // namespace kalmo::entry
