// Every macro of the table fed with lexed fuzz input through the C ABI, as
// rustc calls it: the first byte picks the macro; for an attribute macro a
// leading parenthesized group holds the arguments and the rest is the item.
// Invariants: a status the Rust crate knows; an output that it can rebuild
// (ids of sent trees only, identifiers and literals that proc_macro
// accepts); an attribute macro's output is the item unchanged or a
// function that is no longer `async`, followed only by compile errors; the
// fixed-error macros give their one error; only the output-enumeration
// macro aborts.

#include "fuzz_support.h"
#include "lib/macro_table.h"

namespace {

using namespace kalmo;

// The length of the run of `::core::compile_error! { "…" }` invocations
// that ends `trees`, in trees.
size_t trailing_errors(const Vec<TokenTree>& trees) {
  size_t end = trees.size();
  while (end >= 8) {
    const TokenTree* t = &trees[end - 8];
    bool is_error = t[0].is_punct(':') && t[1].is_punct(':') &&
                    t[2].is_keyword("core") && t[3].is_punct(':') &&
                    t[4].is_punct(':') && t[5].is_keyword("compile_error") &&
                    t[6].is_punct('!') && t[7].is_group(Delimiter::Brace) &&
                    t[7].stream().size() == 1 && t[7].stream()[0].is_literal();
    if (!is_error) break;
    end -= 8;
  }
  return trees.size() - end;
}

void check_attribute_output(const TokenStream& item, const TokenStream& out) {
  Vec<TokenTree> trees(out.begin(), out.end());
  size_t errors = trailing_errors(trees);
  trees.truncate(trees.size() - errors);
  TokenStream function(trees);
  if (fuzz::same_tokens(function, item, false)) return;  // unchanged
  // Otherwise an expanded function: `fn` at the top level, no `async`
  // before it, a brace body that starts by binding the async block.
  size_t i = 0;
  for (; i < trees.size(); ++i) {
    if (trees[i].is_keyword("fn")) break;
    KALMO_FUZZ_CHECK(!trees[i].is_keyword("async"),
                     "the expanded function is still async");
  }
  KALMO_FUZZ_CHECK(i < trees.size(),
                   "neither the item unchanged nor a function");
  KALMO_FUZZ_CHECK(!trees.empty() && trees.back().is_group(Delimiter::Brace),
                   "the expanded function has no body");
  const TokenStream& body = trees.back().stream();
  KALMO_FUZZ_CHECK(body.size() >= 5 && body[0].is_keyword("let") &&
                       body[1].is_keyword("body") && body[2].is_punct('=') &&
                       body[3].is_keyword("async") &&
                       body[4].is_group(Delimiter::Brace),
                   "the expanded body does not bind the async block");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalmo::ArenaScope arena;  // the trees of one input
  if (size < 1) return 0;
  auto index = static_cast<uint32_t>(data[0] % kMacroCount);
  const MacroEntry& entry = kMacroTable[index];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto lexed = fuzz::lex_text(text);
  if (!lexed) return 0;

  TokenStream args, item = *lexed;
  if (entry.kind == MacroKind::Attribute && !item.empty() &&
      item[0].is_group(Delimiter::Parenthesis)) {
    args = item[0].stream();
    item = TokenStream(Vec<TokenTree>(item.begin() + 1, item.end()));
  }
  fuzz::Compiler compiler;
  Vec<uint8_t> args_level = compiler.send(args);
  uint32_t first_item_id = compiler.sent_count() + 1;
  Vec<uint8_t> item_level = compiler.send(item);
  KalmoBuffer out{nullptr, 0};
  int32_t status = kalmo_macros_expand(
      index, args_level.data(), args_level.size(), item_level.data(),
      item_level.size(), &compiler, &fuzz::Compiler::load_group, &out);
  Vec<uint8_t> bytes;
  if (out.data) bytes.assign(out.data, out.data + out.size);
  kalmo_macros_free(out);

  if (status == KALMO_STATUS_ABORT) {
    KALMO_FUZZ_CHECK(entry.id == MacroId::SelectPrivDeclareOutputEnum,
                     "an abort from a macro that never aborts");
    KALMO_FUZZ_CHECK(!bytes.empty(), "abort without a message");
    return 0;
  }
  KALMO_FUZZ_CHECK(status == KALMO_STATUS_TOKENS,
                   "status " + std::to_string(status) + ": " +
                       std::string(bytes.begin(), bytes.end()));
  TokenStream output = compiler.receive(bytes);
  switch (entry.id) {
    case MacroId::Main:
    case MacroId::MainRt:
    case MacroId::Test:
    case MacroId::TestRt:
      check_attribute_output(fuzz::as_sent(compiler, first_item_id,
                                           static_cast<uint32_t>(item.size())),
                             output);
      break;
    case MacroId::MainFail:
    case MacroId::TestFail: {
      Vec<TokenTree> trees(output.begin(), output.end());
      KALMO_FUZZ_CHECK(trees.size() == 8 && trailing_errors(trees) == 8,
                       "a fixed-error macro gave more than its error");
      break;
    }
    default:
      break;
  }
  return 0;
}
