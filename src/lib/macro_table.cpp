#include "lib/macro_table.h"

#include <utility>

#include "builder/macro_error.h"
#include "entry/driver.h"
#include "lib/deep_nesting.h"
#include "select/clean_pattern.h"
#include "select/declare_output_enum.h"
#include "syntax/depth_guard.h"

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
  // loaded stay loaded. Without a deep thread the first answer stands: it
  // failed cleanly at the caller's limit.
  Optional<Expansion> deep;
  if (!run_deeply([&] { deep.emplace(dispatch(id, args, input)); })) {
    return shallow;
  }
  return std::move(*deep);
}

}  // namespace kalmo
