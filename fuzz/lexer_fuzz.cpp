// The lexer on arbitrary text: no crash, no hang; an error has a position;
// whatever lexes prints back to text that lexes to the same trees; the
// span-carrying variant agrees with the plain one on the text as the plain
// one reads a file (CR LF line breaks as LF); every literal and identifier
// lexes alone to itself, as the compiler lexes a token a macro makes; the
// path lexer makes exactly this lexer's trees where they are all
// identifiers and `:`, and refuses every other text.

#include "fuzz_support.h"
#include "support/tokens/printer.h"
#include "tokens/path_lexer.h"

namespace {

// The path lexer reads a string literal's value, which is valid UTF-8. The
// space keeps the lexer from taking a leading `#!` line as a shebang.
void check_path_lexer(std::string_view text) {
  using namespace kalmo;
  const Span span = Span::from_id(9);
  LexResult full = lex_with_span(" " + std::string(text), span);
  if (!full.ok() && full.error().message == "invalid UTF-8 in source text") {
    return;
  }
  bool path_tokens = full.ok();
  if (path_tokens) {
    for (const TokenTree& t : full.tokens()) {
      path_tokens = path_tokens && (t.is_ident() || t.is_punct(':'));
    }
  }
  Optional<TokenStream> path = lex_path_text(text, span);
  KALMO_FUZZ_CHECK(path.has_value() == path_tokens,
                   "the path lexer and the lexer disagree on a path");
  if (path) {
    KALMO_FUZZ_CHECK(fuzz::same_tokens(*path, full.tokens(), true),
                     "the path lexer and the lexer make different trees");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalmo::ArenaScope arena;  // the trees of one input
  using namespace kalmo;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_path_lexer(text);
  SourceMap map("fuzz.rs");
  LexResult result = lex(text, map);
  LexResult with_span = lex_with_span(map.text(), Span::from_id(7));
  KALMO_FUZZ_CHECK(result.ok() == with_span.ok(),
                   "lex and lex_with_span disagree on success");
  if (!result.ok()) {
    const LexError& error = result.error();
    KALMO_FUZZ_CHECK(!error.message.empty(), "lex error without a message");
    KALMO_FUZZ_CHECK(error.line >= 1 && error.column >= 1,
                     "lex error without a position");
    return 0;
  }
  const TokenStream& tokens = result.tokens();
  KALMO_FUZZ_CHECK(fuzz::same_tokens(tokens, with_span.tokens(), false),
                   "lex and lex_with_span give different trees");
  std::vector<const TokenStream*> pending{&tokens};
  while (!pending.empty()) {
    const TokenStream* level = pending.back();
    pending.pop_back();
    for (const TokenTree& t : *level) {
      if (t.is_group()) pending.push_back(&t.stream());
      if (t.is_literal()) {
        KALMO_FUZZ_CHECK(
            fuzz::acceptable_literal(t.text()),
            "a literal that does not lex alone: " + std::string(t.text()));
      }
      if (t.is_ident()) {
        KALMO_FUZZ_CHECK(
            fuzz::acceptable_ident(t.text(), t.is_raw()),
            "an identifier that does not lex alone: " + std::string(t.text()));
      }
    }
  }
  std::string printed = print_tokens(tokens);
  SourceMap map2("printed.rs");
  LexResult again = lex(printed, map2);
  KALMO_FUZZ_CHECK(again.ok(), "printed tokens do not lex: " + printed);
  std::string where;
  KALMO_FUZZ_CHECK(fuzz::same_tokens(tokens, again.tokens(), false, &where),
                   "printing and lexing again changes the trees (" + where +
                       "): " + printed);
  return 0;
}
