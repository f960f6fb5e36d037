#include "lib/macro_table.h"

#include <utility>

#include "entry/driver.h"
#include "select/clean_pattern.h"
#include "select/declare_output_enum.h"
#include "tokens/macro_error.h"

namespace kalmo {

namespace {

// The stand-ins for a runtime built without any scheduler: one fixed error,
// and nothing of the annotated item.
TokenStream fixed_error(const char* message) {
  return MacroError::at(Span::call_site(), message).render();
}

}  // namespace

std::optional<MacroId> find_macro(std::string_view name) {
  for (const MacroEntry& entry : kMacroTable) {
    if (entry.name == name) return entry.id;
  }
  return std::nullopt;
}

Expansion expand_macro(MacroId id, TokenStream args, TokenStream input) {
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

}  // namespace kalmo
