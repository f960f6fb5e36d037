// The syntax layer's entry points on lexed fuzz input: the first byte picks
// the parser (function item, attribute argument list, pattern with and
// without top-level `|`, type, expression). No crash, no hang, no stack
// overflow at any nesting depth; a node that parses the whole stream prints
// back exactly the trees it was read from, spans included. The pattern
// cleaner's output on a pattern without top-level `|` is again such a
// pattern, with nothing left to clean.

#include "entry/item_fn.h"
#include "fuzz_support.h"
#include "select/clean_pattern.h"
#include "support/syntax/parse_forms.h"
#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/parse.h"
#include "syntax/pat.h"
#include "syntax/ty.h"

namespace {

using namespace kalmo;

template <typename Node>
void check_reprint(const TokenStream& input, const Result<Node>& node,
                   const char* what) {
  if (!node.ok()) {
    KALMO_FUZZ_CHECK(!node.error().messages().empty(),
                     std::string(what) + ": an error without a message");
    return;
  }
  TokenStream printed = to_token_stream(node.value());
  std::string where;
  KALMO_FUZZ_CHECK(
      fuzz::same_tokens(printed, input, true, &where),
      std::string(what) + " does not print back its input (" + where + ")");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalmo::ArenaScope arena;  // the trees of one input
  if (size < 1) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto lexed = fuzz::lex_text(text);
  if (!lexed) return 0;
  const TokenStream& input = *lexed;
  switch (data[0] % 6) {
    case 0: {
      Result<entry::ItemFn> item = entry::ItemFn::parse(input);
      if (!item.ok()) {
        KALMO_FUZZ_CHECK(!item.error().messages().empty(),
                         "item: an error without a message");
        break;
      }
      entry::ItemFn fn = item.take();
      if (!fn.inner_attrs.empty()) break;  // moved to the front on printing
      Vec<TokenTree> stmts;
      for (const TokenStream& s : fn.stmts()) {
        stmts.insert(stmts.end(), s.begin(), s.end());
      }
      TokenStream printed = std::move(fn).into_tokens(
          TokenStream(), TokenStream(std::move(stmts)), TokenStream());
      std::string where;
      KALMO_FUZZ_CHECK(fuzz::same_tokens(printed, input, true, &where),
                       "item does not print back its input (" + where + ")");
      break;
    }
    case 1: {
      auto args = syntax::parse_attr_args(input);
      if (!args.ok()) {
        KALMO_FUZZ_CHECK(!args.error().messages().empty(),
                         "attribute arguments: an error without a message");
      }
      break;
    }
    case 2:
      check_reprint(input, syntax::parse_all(input, syntax::parse_pat),
                    "pattern");
      break;
    case 3: {
      auto pat = syntax::parse_all(input, syntax::parse_pat_no_top_alt);
      check_reprint(input, pat, "pattern without top-level alternatives");
      if (!pat.ok()) break;
      TokenStream cleaned = select::clean_pattern_macro(input);
      KALMO_FUZZ_CHECK(
          syntax::parse_all(cleaned, syntax::parse_pat_no_top_alt).ok(),
          "a cleaned pattern does not read as a pattern");
      TokenStream again = select::clean_pattern_macro(cleaned);
      KALMO_FUZZ_CHECK(again.trees().data() == cleaned.trees().data(),
                       "a cleaned pattern still has something to clean");
      break;
    }
    case 4:
      check_reprint(input, syntax::parse_all(input, syntax::parse_type),
                    "type");
      break;
    case 5:
      check_reprint(input, syntax::parse_all(input, syntax::parse_expr),
                    "expression");
      break;
  }
  return 0;
}
