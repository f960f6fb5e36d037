/*
 * Turns the text of the two enumerated options into typed values or a refusal message, and prints
 * the panic behaviour back as a path for the generated builder call.
 */
#include "entry/runtime_flavor.h"

#include "builder/token_builder.h"
#include "tokens/text.h"

namespace kalmo::entry {

ParsedOr<RuntimeFlavor> RuntimeFlavor::from_str(Str text) {
  // The enumerator is wrapped by hand because going from it to ParsedOr would take two
  // user-defined conversions, and C++ applies only one implicitly.
  if (text == "current_thread") return RuntimeFlavor(CurrentThread);
  if (text == "multi_thread") return RuntimeFlavor(MultiThread);
  if (text == "local") return RuntimeFlavor(Local);
  // Retired names are still refused, so the result is not ok() and carries only the hint.
  if (text == "single_thread") {
    return "The single threaded runtime flavor is called `current_thread`.";
  }
  if (text == "basic_scheduler") {
    return "The `basic_scheduler` runtime flavor has been renamed to "
           "`current_thread`.";
  }
  if (text == "threaded_scheduler") {
    return "The `threaded_scheduler` runtime flavor has been renamed to "
           "`multi_thread`.";
  }
  // Empty text and other casings such as `Local` end here too, quoted as written.
  return concat({"No such runtime flavor `", text,
                 "`. The runtime flavors are `current_thread`, `local`, and "
                 "`multi_thread`."});
}

ParsedOr<UnhandledPanic> UnhandledPanic::from_str(Str text) {
  if (text == "ignore") return UnhandledPanic(Ignore);
  if (text == "shutdown_runtime") return UnhandledPanic(ShutdownRuntime);
  return concat({"No such unhandled panic behavior `", text,
                 "`. The unhandled panic behaviors are `ignore` and "
                 "`shutdown_runtime`."});
}

TokenStream UnhandledPanic::into_tokens(const TokenStream& crate_path) const {
  TokenBuilder out;
  out.append(crate_path).op("::").ident("runtime").op("::");
  out.ident("UnhandledPanic").op("::");
  // Every value but Ignore prints as ShutdownRuntime, so a third enumerator needs its own branch
  // here.
  out.ident(value_ == Ignore ? "Ignore" : "ShutdownRuntime");
  return std::move(out).build();
}

}  // namespace kalmo::entry
