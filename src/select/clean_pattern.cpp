#include "select/clean_pattern.h"

#include "syntax/all_nodes.h"
#include "syntax/parse.h"

namespace kalmo::select {

namespace {

using namespace kalmo::syntax;

// The recursion follows the parsed pattern, whose nesting the parser's depth
// guard has already bounded.
struct Cleaner {
  void operator()(PatIdent& p) const {
    p.binding_mode.clear();
    if (p.subpat) clean_pattern(**p.subpat);
  }
  // `&mut x` and `&pin mut x` become `&x`.
  void operator()(PatRef& p) const {
    p.pin.reset();
    p.mutability.reset();
    clean_pattern(*p.inner);
  }
  void operator()(PatOr& p) const { clean_all(p.cases); }
  void operator()(PatSlice& p) const { clean_all(p.elems); }
  void operator()(PatTuple& p) const { clean_all(p.elems); }
  void operator()(PatTupleStruct& p) const { clean_all(p.elems); }
  void operator()(PatStruct& p) const {
    for (FieldPat& field : p.fields.items) clean_pattern(*field.pat);
  }
  void operator()(PatType& p) const { clean_pattern(*p.pat); }
  // A parenthesised pattern is entered like every other pattern that holds
  // a sub-pattern: `(ref x)` becomes `(x)`.
  void operator()(PatParen& p) const { clean_pattern(*p.inner); }
  // A pattern that a macro_rules substitution (`$p:pat`) put in an
  // invisible group: cleaned inside its group.
  void operator()(PatGroup& p) const { clean_pattern(*p.inner); }
  // `box` patterns hold a sub-pattern too.
  void operator()(PatBox& p) const { clean_pattern(*p.inner); }

  // Literals, ranges, paths, `_`, `..`, macro invocations and verbatim
  // tokens have no binding modes.
  void operator()(PatWild&) const {}
  void operator()(PatRest&) const {}
  void operator()(PatLit&) const {}
  void operator()(PatRange&) const {}
  void operator()(PatPath&) const {}
  void operator()(PatMacro&) const {}
  void operator()(PatVerbatim&) const {}

  static void clean_all(Punctuated<Pat>& pats) {
    for (Pat& pat : pats.items) clean_pattern(pat);
  }
};

}  // namespace

void clean_pattern(Pat& pattern) {
  if (pattern.node.has_value()) pattern.node.visit(Cleaner{});
}

TokenStream clean_pattern_macro(const TokenStream& input) {
  Result<Pat> pattern = parse_all(input, parse_pat_no_top_alt);
  if (!pattern.ok()) return input;
  clean_pattern(pattern.value());
  return to_token_stream(pattern.value());
}

}  // namespace kalmo::select
