/*
 * Matches macro calls against the trees at a given index, leaving the stream unchanged. Both
 * matchers resolve the name through match_macro_path, which looks it up in the macro table and
 * checks its kind, and then test the trees that follow the name. A match gives the caller an index
 * range to replace and the spans to report; for an attribute, item_end run from the call's `end`
 * finds the item it applies to.
 */
#include "macro_call.h"

#include <string_view>

namespace kalmo::expand {

namespace {

// A `::` at `i`: a joint `:` followed by a `:`.
bool is_path_separator(TreeList trees, size_t i) {
  return i + 1 < trees.size() && trees[i].is_punct(':') &&
         trees[i].spacing() == Spacing::Joint && trees[i + 1].is_punct(':');
}

bool is_ident(const TokenTree& tree, std::string_view text) {
  return tree.is_ident() && tree.text() == text;
}

struct PathMatch {
  MacroId id;
  size_t name;  // index of the macro's name
};

// `[::] (kalmo | kalmo_macros) :: NAME`, or a bare `NAME` when
// `crate_required` is false.
std::optional<PathMatch> match_macro_path(TreeList trees, size_t i,
                                          MacroKind kind, bool crate_required) {
  // In `::kalmo::main` the leading `::` takes 2 trees and `kalmo::` takes 3, so the name is at
  // index 5.
  const bool leading = is_path_separator(trees, i);
  if (leading) i += 2;
  const bool crate_segment =
      i < trees.size() &&
      (is_ident(trees[i], "kalmo") || is_ident(trees[i], "kalmo_macros")) &&
      is_path_separator(trees, i + 1);
  if (crate_segment) {
    i += 3;
  } else if (leading || crate_required) {
    // `::NAME` is refused even where a bare NAME is allowed, because a leading `::` must be
    // followed by one of the two crate names.
    return std::nullopt;
  }
  if (i >= trees.size() || !trees[i].is_ident()) return std::nullopt;
  kalmo::Optional<MacroId> id = find_macro(trees[i].text());
  if (!id || kMacroTable[static_cast<size_t>(*id)].kind != kind) {
    return std::nullopt;
  }
  return PathMatch{*id, i};
}

}  // namespace

// The expander and find_compile_errors both step over four trees after a match, so this pattern
// and those steps must change together.
bool is_macro_rules_definition(TreeList trees, size_t pos) {
  return pos + 3 < trees.size() && trees[pos].is_keyword("macro_rules") &&
         trees[pos + 1].is_punct('!') && trees[pos + 2].is_ident() &&
         trees[pos + 3].is_group();
}

// An inner attribute `#![...]` has a `!` after the `#` and does not match.
bool is_outer_attribute(TreeList trees, size_t begin) {
  return begin + 1 < trees.size() && trees[begin].is_punct('#') &&
         trees[begin + 1].is_group(Delimiter::Bracket);
}

std::optional<MacroCall> match_attribute_macro(TreeList trees, size_t pos) {
  if (!is_outer_attribute(trees, pos)) return std::nullopt;
  const TokenTree& brackets = trees[pos + 1];
  TreeList inner = brackets.stream().trees();
  auto path = match_macro_path(inner, 0, MacroKind::Attribute,
                               /*crate_required=*/true);
  if (!path) return std::nullopt;

  MacroCall call;
  call.id = path->id;
  const size_t after_name = path->name + 1;
  if (after_name < inner.size()) {
    // Only `NAME(args)`, `NAME[args]` or `NAME{args}` is an attribute macro
    // call; anything else is left to the compiler to reject.
    const TokenTree& args = inner[after_name];
    // `#[kalmo::test = 1]` has two trees after the name, so it is refused here.
    if (after_name + 1 != inner.size() || !args.is_group() ||
        args.delimiter() == Delimiter::None) {
      return std::nullopt;
    }
    call.tokens = args.stream();
  }
  call.begin = pos;
  call.end = pos + 2;
  call.call_start = trees[pos].span();
  call.call_end = brackets.span();
  // A matched path means `inner` is not empty, so front() is valid.
  call.path_start = inner.front().span();
  call.path_end = inner[path->name].span();
  return call;
}

std::optional<MacroCall> match_function_macro(TreeList trees, size_t pos) {
  // Without this test, a scan that reaches the NAME in `$crate::NAME!` would take it for a bare
  // name.
  if (pos >= 2 && is_path_separator(trees, pos - 2)) return std::nullopt;
  auto path = match_macro_path(trees, pos, MacroKind::FunctionLike,
                               /*crate_required=*/false);
  if (!path) return std::nullopt;
  const size_t bang = path->name + 1;
  if (bang + 1 >= trees.size() || !trees[bang].is_punct('!')) {
    return std::nullopt;
  }
  const TokenTree& group = trees[bang + 1];
  if (!group.is_group() || group.delimiter() == Delimiter::None) {
    return std::nullopt;
  }
  MacroCall call;
  call.id = path->id;
  call.begin = pos;
  // For `kalmo::NAME!(x)` at 0 the name is at 3, the `!` at 4 and the group at 5, so the end is 6.
  call.end = bang + 2;
  call.tokens = group.stream();
  call.delimiter = group.delimiter();
  call.call_start = trees[pos].span();
  call.call_end = group.span();
  call.path_start = trees[pos].span();
  call.path_end = trees[path->name].span();
  return call;
}

size_t item_end(TreeList trees, size_t pos) {
  while (is_outer_attribute(trees, pos)) pos += 2;
  // A group is one tree at this level, so the `;` inside `[u8; 4]` does not end the item. In `fn
  // f() {}` the braces are at offset 3, which gives pos + 4.
  for (; pos < trees.size(); ++pos) {
    if (trees[pos].is_group(Delimiter::Brace) || trees[pos].is_punct(';')) {
      return pos + 1;
    }
  }
  return trees.size();
}

}  // namespace kalmo::expand
