/*
 * Expands the annotated function and turns every failure into error tokens placed after the
 * output. `main` and `test` differ only in the `EntryKind` they pass to `expand`, which parses the
 * item, makes the first check, reads the arguments, builds the configuration and hands the
 * function to `parse_knobs`. Only the first problem on that path is reported.
 */
#include "entry/driver.h"

#include <utility>

#include "entry/build_config.h"
#include "entry/item_fn.h"
#include "entry/parse_knobs.h"
#include "tokens/inline_once.h"
#include "tokens/optional.h"
#include "tokens/str.h"

namespace kalmo::entry {

namespace {

// Selects the first check and, through `is_test`, the default flavor and the form of the
// expansion.
enum class EntryKind { Main, Test };

// The first check of each driver, made before the arguments are read.
Optional<MacroError> first_check(const ItemFn& input, EntryKind kind) {
  if (kind == EntryKind::Main) {
    // Both conditions are needed: a function of another name, such as `start(x: u32)`, passes with
    // its parameters.
    if (input.sig.ident.text() == "main" && input.sig.param_count() > 0) {
      return MacroError::at(input.sig.ident.span(),
                            "the main function cannot accept arguments");
    }
    return nullopt;
  }
  // `attrs()` includes the inner attributes, so a `#![test]` inside the body is found too.
  for (const syntax::Attribute* attr : input.attrs()) {
    if (is_test_attribute(*attr)) {
      return MacroError::spanning(
          *attr,
          "second test attribute is supplied, consider removing or changing "
          "the order of your test attributes");
    }
  }
  return nullopt;
}

TokenStream expand(TokenStream args, TokenStream item,
                   bool multi_thread_enabled, EntryKind kind) {
  Result<ItemFn> parsed = ItemFn::parse(item);
  if (!parsed.ok()) {
    // `item` is still whole here, because `ItemFn::parse` only reads it.
    return token_stream_with_error(std::move(item), parsed.take_error());
  }
  ItemFn input = parsed.take();
  const bool is_test = kind == EntryKind::Test;

  // A lambda, so that an early return on error leaves only this step and `expand` can go on with
  // the fallback. It reads `input` by reference and must run before `input` is moved below.
  auto configure = [&]() -> Result<FinalConfig> {
    if (Optional<MacroError> error = first_check(input, kind)) {
      return std::move(*error);
    }
    KALMO_TRY(ArenaList<syntax::AttrArg> list, syntax::parse_attr_args(args));
    return build_config(input, std::move(list), is_test, multi_thread_enabled);
  };
  Result<FinalConfig> config = configure();
  if (config.ok()) {
    return parse_knobs(std::move(input), is_test, config.take());
  }
  // The fallback flavor is current-thread, so this expansion does not depend on
  // `multi_thread_enabled`.
  return token_stream_with_error(
      parse_knobs(std::move(input), is_test, FALLBACK_CONFIG),
      config.take_error());
}

KALMO_INLINE_ONCE bool has_no_arguments(const syntax::PathSegment& segment) {
  return segment.arguments.empty();
}

}  // namespace

TokenStream main(TokenStream args, TokenStream item,
                 bool multi_thread_enabled) {
  return expand(std::move(args), std::move(item), multi_thread_enabled,
                EntryKind::Main);
}

TokenStream test(TokenStream args, TokenStream item,
                 bool multi_thread_enabled) {
  return expand(std::move(args), std::move(item), multi_thread_enabled,
                EntryKind::Test);
}

bool is_test_attribute(const syntax::Attribute& attr) {
  // Forms with a value or a list, such as `#[test(x)]`, do not count, nor does one marked
  // `unsafe`.
  if (attr.meta.kind != syntax::AttrArg::Kind::Path || attr.unsafe_token) {
    return false;
  }
  const syntax::Path& path = attr.path();
  if (path.is_ident("test")) return true;

  const auto& segments = path.segments;
  if (segments.size() != 4) return false;
  // `*` stands for exactly one segment of any name, so `std::prelude::v1::test` matches while
  // `std::prelude::test`, with three segments, was turned away above.
  static constexpr Str kPatterns[][4] = {
      {"core", "prelude", "*", "test"},
      {"std", "prelude", "*", "test"},
  };
  for (const auto& pattern : kPatterns) {
    bool matches = true;
    for (size_t i = 0; i < 4 && matches; ++i) {
      const syntax::PathSegment& segment = segments[i];
      // Arguments rule out a match at each position, the `*` included:
      // `core::prelude::v1<T>::test` is refused.
      matches = has_no_arguments(segment) &&
                (pattern[i] == "*" || segment.ident.text() == pattern[i]);
    }
    if (matches) return true;
  }
  return false;
}

TokenStream token_stream_with_error(TokenStream tokens, MacroError error) {
  return concat({tokens, error.render()});
}

}  // namespace kalmo::entry
