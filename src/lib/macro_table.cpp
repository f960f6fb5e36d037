#include "lib/macro_table.h"

#include <utility>

#include "builder/macro_error.h"
#include "builder/token_builder.h"
#include "entry/driver.h"
#include "lib/deep_attempts.h"
#include "lib/deep_nesting.h"
#include "select/clean_pattern.h"
#include "select/declare_output_enum.h"
#include "syntax/depth_guard.h"
#include "tokens/inline_once.h"

namespace kalmo {

namespace {

// The stand-ins for a runtime built without any scheduler: one fixed error,
// and nothing of the annotated item.
TokenStream fixed_error(const char* message) {
  return MacroError::at(Span::call_site(), message).render();
}

Expansion dispatch(MacroId id, TokenStream args, TokenStream input) {
  switch (id) {
    case MacroId::Main:
      return entry::main(std::move(args), std::move(input), true);
    case MacroId::MainRt:
      return entry::main(std::move(args), std::move(input), false);
    case MacroId::Test:
      return entry::test(std::move(args), std::move(input), true);
    case MacroId::TestRt:
      return entry::test(std::move(args), std::move(input), false);
    case MacroId::SelectPrivCleanPattern:
      return select::clean_pattern_macro(input);
    case MacroId::MainFail:
      return fixed_error(
          "The #[kalmo::main] macro requires rt or rt-multi-thread.");
    case MacroId::TestFail:
      return fixed_error(
          "The #[kalmo::test] macro requires rt or rt-multi-thread.");
    case MacroId::SelectPrivDeclareOutputEnum:
      return select::declare_output_enum(std::move(input));
  }
  (void)args;
  return Expansion::abort("unknown macro");
}

// The depth guards' refusal, as the parsers word it.
constexpr Str kTooDeep = "\"nesting is too deep\"";

KALMO_INLINE_ONCE bool is_too_deep_error(const TokenTree& tree) {
  if (!tree.is_group(Delimiter::Brace) || tree.stream().size() != 1) {
    return false;
  }
  const TokenTree& message = tree.stream()[0];
  // Made here, not a literal of the input that reads the same.
  return message.is_literal() && message.origin() == 0 &&
         message.text() == kTooDeep;
}

// The expansion with its depth refusals worded for what went wrong: the
// input was not too deep, there was no room for a thread to read it.
Expansion without_deep_thread(Expansion expansion) {
  if (expansion.aborted()) return expansion;
  const TokenStream& tokens = expansion.tokens();
  TokenBuilder out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TokenTree& tree = tokens[i];
    if (i >= 2 && tokens[i - 1].is_punct('!') && tokens[i - 2].is_ident() &&
        tokens[i - 2].text() == "compile_error" && is_too_deep_error(tree)) {
      out.set_span(tree.span()).brace([&](TokenBuilder& b) {
        b.set_span(tree.stream()[0].span()).string(kNoDeepThread);
      });
      continue;
    }
    out.append(tree);
  }
  return std::move(out).build();
}

}  // namespace

Optional<MacroId> find_macro(Str name) {
  for (const MacroEntry& entry : kMacroTable) {
    if (entry.name == name) return entry.id;
  }
  return nullopt;
}

Expansion expand_macro(MacroId id, TokenStream args, TokenStream input) {
  const unsigned refusals = syntax::DepthGuard::refusals();
  Expansion shallow = dispatch(id, args, input);
  if (syntax::DepthGuard::refusals() == refusals || on_deep_thread()) {
    return shallow;
  }
  // Some parse went deeper than the caller's stack allows: the whole
  // expansion runs again where it can go deeper. Groups that the first run
  // loaded stay loaded.
  Optional<Expansion> deep;
  const DeepOutcome outcome =
      run_deep_enough([&] { deep.emplace(dispatch(id, args, input)); });
  if (outcome == DeepOutcome::NoThread) {
    return without_deep_thread(deep ? std::move(*deep) : std::move(shallow));
  }
  return std::move(*deep);
}

}  // namespace kalmo
