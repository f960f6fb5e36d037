#include "entry/build_config.h"

#include <utility>

#include "builder/macro_error.h"
#include "entry/lower_case.h"
#include "entry/options.h"
#include "syntax/expr.h"
#include "syntax/lit.h"
#include "tokens/str.h"
#include "tokens/text.h"

namespace kalmo::entry {

namespace {

using syntax::AttrArg;

// The identifier's text as the compiler writes it, raw prefix included:
// `r#flavor` is not taken for `flavor`.
Str identifier_text(const TokenTree& ident) {
  return ident.is_raw() ? concat({"r#", ident.text()}) : ident.text();
}

// "Unknown attribute {name} is specified; expected one of: …{ending}".
Str unknown_attribute(Str name, Str ending = "") {
  return concat({"Unknown attribute ", name,
                 " is specified; expected one of: ", option_names(), ending});
}

// Bare names that people write for a flavor, and the flavor they mean.
struct FlavorAlias {
  Str name;
  RuntimeFlavor flavor;
};

constexpr FlavorAlias kFlavorAliases[] = {
    {"threaded_scheduler", RuntimeFlavor::MultiThread},
    {"multi_thread", RuntimeFlavor::MultiThread},
    {"basic_scheduler", RuntimeFlavor::CurrentThread},
    {"current_thread", RuntimeFlavor::CurrentThread},
    {"single_threaded", RuntimeFlavor::CurrentThread},
};

// A bare name never configures anything; say what to write instead.
MacroError path_item_error(const AttrArg& arg, Str name, Str macro_name) {
  for (const FlavorAlias& alias : kFlavorAliases) {
    if (alias.name == name) {
      return MacroError::spanning(
          arg.path,
          concat({"Set the runtime flavor with #[", macro_name, "(flavor = \"",
                  flavor_name(alias.flavor), "\")]."}));
    }
  }
  if (find_option(name)) {
    return MacroError::spanning(
        arg.path, concat({"The `", name, "` attribute requires an argument."}));
  }
  return MacroError::spanning(arg.path, unknown_attribute(name, "."));
}

Status apply_name_value(Configuration& config, const AttrArg& arg) {
  const TokenTree* ident = arg.path.get_ident();
  if (ident == nullptr) {
    return MacroError::spanning(arg, "Must have specified ident");
  }
  const Str name = to_lower_case(identifier_text(*ident));
  // A `$l:literal` and an `$e:expr` hand the value over alike, in an
  // invisible group: a literal in one is the literal, whichever kind of
  // fragment it was. Anything else is refused where the user wrote it,
  // inside the groups.
  const TokenTree* token = syntax::literal_token(arg.value);
  if (token == nullptr) {
    return MacroError::spanning(syntax::inside_invisible_groups(arg.value),
                                "Must be a literal");
  }
  syntax::Lit literal = syntax::classify_literal(*token);
  const Span span = literal.span();
  if (Optional<OptionId> id = find_option(name)) {
    return (config.*option(*id).set)(std::move(literal), span);
  }
  if (name == "core_threads") {
    return MacroError::spanning(
        arg, "Attribute `core_threads` is renamed to `worker_threads`");
  }
  return MacroError::spanning(arg, unknown_attribute(name));
}

}  // namespace

Result<FinalConfig> build_config(const ItemFn& input,
                                 ArenaList<syntax::AttrArg> args, bool is_test,
                                 bool multi_thread_enabled) {
  if (!input.sig.asyncness) {
    return MacroError::at(
        input.sig.fn_token.span(),
        "the `async` keyword is missing from the function declaration");
  }
  Configuration config(is_test, multi_thread_enabled);
  const Str macro_name = config.macro_name();
  for (const AttrArg& arg : args) {
    switch (arg.kind) {
      case AttrArg::Kind::Path: {
        const TokenTree* ident = arg.path.get_ident();
        if (ident == nullptr) {
          return MacroError::spanning(arg.path, "Must have specified ident");
        }
        return path_item_error(arg, to_lower_case(identifier_text(*ident)),
                               macro_name);
      }
      case AttrArg::Kind::List:
        return MacroError::spanning(arg, "Unknown attribute inside the macro");
      case AttrArg::Kind::NameValue:
        KALMO_CHECK(apply_name_value(config, arg));
        break;
    }
  }
  return config.build();
}

}  // namespace kalmo::entry
