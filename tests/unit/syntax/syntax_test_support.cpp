/*
 * Compares two token streams tree by tree, by kind, content and span, and reports the first
 * difference found as a gtest result. SameTrees walks the streams with an explicit stack, so deep
 * nesting costs no call stack. For a pair of trees it asks same_tree, which does not look inside
 * groups; the contents of matching groups are pushed for a later turn. When two trees differ,
 * describe_tree renders both for the message.
 */
#include "syntax_test_support.h"

namespace kalmo::syntax {

namespace {

std::string describe_tree(const TokenTree& t) {
  std::string text;
  switch (t.kind()) {
    case TokenKind::Ident:
      text = (t.is_raw() ? "r#" : "") + std::string(t.text());
      break;
    case TokenKind::Literal:
      text = t.text();
      break;
    case TokenKind::Punct:
      // `~` marks joint spacing, so two puncts that differ in spacing alone do not look alike in
      // the message.
      text = std::string(1, t.punct_char()) +
             (t.spacing() == Spacing::Joint ? "~" : "");
      break;
    case TokenKind::Group:
      text = "group";
      break;
  }
  return text + " @" + describe_span(t.span());
}

bool same_tree(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  switch (a.kind()) {
    case TokenKind::Ident:
      return a.text() == b.text() && a.is_raw() == b.is_raw();
    case TokenKind::Literal:
      return a.text() == b.text();
    case TokenKind::Punct:
      return a.punct_char() == b.punct_char() && a.spacing() == b.spacing();
    case TokenKind::Group:
      return a.delimiter() == b.delimiter();
  }
  return false;
}

}  // namespace

::testing::AssertionResult SameTrees(const char* actual_expr,
                                     const char* expected_expr,
                                     const TokenStream& actual,
                                     const TokenStream& expected) {
  std::vector<std::pair<const TokenStream*, const TokenStream*>> stack{
      {&actual, &expected}};
  // Trees are numbered in visiting order, not source order: in `a (b) c`, `c` is 2 and `b` is 3.
  size_t index = 0;
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    // Equal lengths are required first, because the loop below indexes both streams by the size of
    // `a`.
    if (a->size() != b->size()) {
      return ::testing::AssertionFailure()
             << actual_expr << " and " << expected_expr << " differ in length ("
             << a->size() << " vs " << b->size() << ") near tree " << index
             << "\n"
             << actual_expr << ": " << exact_tokens(*a) << "\n"
             << expected_expr << ": " << exact_tokens(*b);
    }
    for (size_t i = 0; i < a->size(); ++i, ++index) {
      const TokenTree& x = (*a)[i];
      const TokenTree& y = (*b)[i];
      if (!same_tree(x, y)) {
        return ::testing::AssertionFailure()
               << actual_expr << " and " << expected_expr << " differ at tree "
               << index << ": " << describe_tree(x) << " vs "
               << describe_tree(y);
      }
      // same_tree has just matched the kinds, so `y` is a group too.
      if (x.is_group()) stack.push_back({&x.stream(), &y.stream()});
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kalmo::syntax
