/*
 * Gives tests a per-test source map, a lexing entry point and ways to compare, search and print
 * token streams. `lex_ok` records which span ids its source produced, and `span_at` searches only
 * that range, so it depends on an earlier `lex_ok` in the same test. Comparison and multi-line
 * output both go through `flatten`, which turns trees into lines that leave out spans and
 * irrelevant spacing. Tree walks keep their own stack instead of recursing, so deeply nested input
 * does not use up the call stack.
 */
#include "test_support.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "support/tokens/lexer.h"
#include "support/tokens/printer.h"

namespace kalmo {

namespace {

// The range is half-open: while `first == end` it holds no spans, and `span_at` finds nothing.
struct TestSourceState {
  std::string test_name;
  std::unique_ptr<SourceMap> map;
  // The spans made by the latest `lex_ok`: [first, end).
  uint32_t first = 1;
  uint32_t end = 1;
};

// Returns the one shared state, first replacing the map when the running test's full name differs
// from the stored one. Any helper that calls this may therefore destroy the previous test's map,
// so a `SourceMap&` must not be kept across tests.
TestSourceState& state() {
  static TestSourceState s;
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info ? std::string(info->test_suite_name()) + "." + info->name()
           : std::string();
  // The null check covers a first call made outside a test, where the empty name already equals
  // the default `test_name`.
  if (!s.map || s.test_name != name) {
    s.test_name = name;
    s.map = std::make_unique<SourceMap>("test.rs");
    s.first = s.end = s.map->next_id();
  }
  return s;
}

char open_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return '(';
    case Delimiter::Bracket:
      return '[';
    case Delimiter::Brace:
      return '{';
    // Zero means there is no character to show; callers test for it and substitute a visible
    // marker.
    case Delimiter::None:
      return 0;
  }
  return 0;
}

char close_char(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return ')';
    case Delimiter::Bracket:
      return ']';
    case Delimiter::Brace:
      return '}';
    case Delimiter::None:
      return 0;
  }
  return 0;
}

// A group yields only its opening delimiter, never its contents, so `find_token` with "(" finds a
// parenthesized group. The `r#` prefix keeps `r#fn` and `fn` different in comparisons.
std::string token_text(const TokenTree& tree) {
  switch (tree.kind()) {
    case TokenKind::Ident:
      return (tree.is_raw() ? "r#" : "") + std::string(tree.text());
    case TokenKind::Literal:
      return std::string(tree.text());
    case TokenKind::Punct:
      return std::string(1, tree.punct_char());
    case TokenKind::Group: {
      char c = open_char(tree.delimiter());
      return c ? std::string(1, c) : std::string("<none>");
    }
  }
  return {};
}

// The trees as lines: one per token, an opening and a closing line per
// group, nested contents indented. Walks with an explicit stack.
std::vector<std::string> flatten(const TokenStream& stream) {
  struct Level {
    TreeList trees;
    size_t index;
    Delimiter delimiter;
  };
  std::vector<std::string> lines;
  // The bottom level's delimiter is never printed: popping it leaves the stack empty, which skips
  // the closing line.
  std::vector<Level> stack{{stream.trees(), 0, Delimiter::None}};
  while (!stack.empty()) {
    Level& level = stack.back();
    // Top-level trees get no indent, and each open group adds two spaces.
    std::string indent((stack.size() - 1) * 2, ' ');
    if (level.index == level.trees.size()) {
      Delimiter d = level.delimiter;
      stack.pop_back();
      if (!stack.empty()) {
        char c = close_char(d);
        // `indent` was computed before the pop, so dropping two spaces lines the closer up with
        // its opener. A non-empty stack here means the depth was at least two, so `substr(2)`
        // stays in range.
        lines.push_back(indent.substr(2) +
                        (c ? std::string(1, c) : std::string("</none>")));
      }
      continue;
    }
    const TokenTree& tree = level.trees[level.index++];
    const TokenTree* next =
        level.index < level.trees.size() ? &level.trees[level.index] : nullptr;
    switch (tree.kind()) {
      case TokenKind::Ident:
        lines.push_back(indent + "ident   " + token_text(tree));
        break;
      case TokenKind::Literal:
        lines.push_back(indent + "literal " + std::string(tree.text()));
        break;
      case TokenKind::Punct: {
        // `next` looks only within the same level. The first `=` of `=>` prints as joint and that
        // of `= >` as alone, while the colon in `a: b` shows no spacing and so cannot cause a
        // mismatch.
        bool spacing_matters =
            tree.punct_char() == '\'' || (next && next->is_punct());
        std::string line = indent + "punct   " + token_text(tree);
        if (spacing_matters) {
          line += tree.spacing() == Spacing::Joint ? "  (joint)" : "  (alone)";
        }
        lines.push_back(line);
        break;
      }
      case TokenKind::Group:
        lines.push_back(indent + token_text(tree));
        // Must be the last use of `level` in this round, since growing the stack can move the
        // levels and leave the reference dangling.
        stack.push_back({tree.stream().trees(), 0, tree.delimiter()});
        break;
    }
  }
  return lines;
}

// Shows up to four lines on either side of `at`: for 10 in a list of 30 it prints 6 to 14. `at`
// may equal the size when one list is a prefix of the other, and the marker then points at
// `<end>`.
std::string window(const std::vector<std::string>& lines, size_t at) {
  std::ostringstream os;
  size_t from = at > 4 ? at - 4 : 0;
  size_t to = std::min(lines.size(), at + 5);
  for (size_t i = from; i < to; ++i) {
    os << (i == at ? "  > " : "    ") << i << ": " << lines[i] << "\n";
  }
  if (at >= lines.size()) os << "  > " << at << ": <end>\n";
  return os.str();
}

}  // namespace

SourceMap& test_source_map() { return *state().map; }

TokenStream lex_ok(std::string_view source) {
  TestSourceState& s = state();
  uint32_t first = s.map->next_id();
  LexResult result = lex(source, *s.map);
  // The range is stored before the result is checked, so a source that fails to lex also replaces
  // the previous one.
  s.first = first;
  s.end = s.map->next_id();
  if (!result.ok()) {
    const LexError& error = result.error();
    ADD_FAILURE() << "lex error at " << error.line << ":" << error.column
                  << ": " << error.message << "\nsource:\n"
                  << source;
    return TokenStream();
  }
  return result.tokens();
}

// Tries the ids in increasing order and returns the first whose location starts at the given
// position; where it ends is not compared.
Span span_at(uint32_t line, uint32_t column) {
  TestSourceState& s = state();
  for (uint32_t id = s.first; id < s.end; ++id) {
    auto location = s.map->locate(Span::from_id(id));
    if (location && location->line == line && location->column == column) {
      return Span::from_id(id);
    }
  }
  ADD_FAILURE() << "no token of the last lexed source starts at " << line << ":"
                << column;
  // The failure is non-fatal, so the caller still needs a span to carry on with.
  return Span::from_id(UINT32_MAX);
}

std::string describe_span(Span span) {
  if (span.is_call_site()) return "call_site";
  auto location = test_source_map().locate(span);
  if (!location) return "span #" + std::to_string(span.id()) + " (unknown)";
  return std::to_string(location->line) + ":" +
         std::to_string(location->column) + "-" +
         std::to_string(location->end_line) + ":" +
         std::to_string(location->end_column);
}

// Tests a group before its contents and counts `nth` down at each match. In `a (a)` with `nth` 1,
// the outer `a` lowers it to 0 and the inner one is returned. The pointer refers to the tree in
// place, not to a copy.
const TokenTree* find_token(const TokenStream& stream, std::string_view text,
                            size_t nth) {
  std::vector<std::pair<TreeList, size_t>> stack{{stream.trees(), 0}};
  while (!stack.empty()) {
    // These names are references into the stack: `index++` saves the position for the return to
    // this level, and neither may be used after the push below.
    auto& [trees, index] = stack.back();
    if (index == trees.size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = trees[index++];
    if (token_text(tree) == text) {
      if (nth == 0) return &tree;
      --nth;
    }
    if (tree.is_group()) stack.push_back({tree.stream().trees(), 0});
  }
  return nullptr;
}

std::string describe_tokens(const TokenStream& stream) {
  std::string out;
  for (const std::string& line : flatten(stream)) {
    out += line;
    out += '\n';
  }
  return out;
}

// Unlike `flatten`, marks every joint punctuation character, whatever follows it, so it suits
// tests that check spacing itself.
std::string exact_tokens(const TokenStream& stream) {
  std::string out;
  auto add = [&](std::string_view piece) {
    if (!out.empty()) out += ' ';
    out += piece;
  };
  struct Level {
    TreeList trees;
    size_t index;
    Delimiter delimiter;
  };
  std::vector<Level> stack{{stream.trees(), 0, Delimiter::None}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.index == level.trees.size()) {
      Delimiter d = level.delimiter;
      stack.pop_back();
      if (!stack.empty())
        add(d == Delimiter::None ? ">" : std::string(1, close_char(d)));
      continue;
    }
    const TokenTree& tree = level.trees[level.index++];
    if (tree.is_punct()) {
      std::string p(1, tree.punct_char());
      if (tree.spacing() == Spacing::Joint) p += '~';
      add(p);
    } else if (tree.is_group()) {
      add(tree.delimiter() == Delimiter::None ? "<" : token_text(tree));
      stack.push_back({tree.stream().trees(), 0, tree.delimiter()});
    } else {
      add(token_text(tree));
    }
  }
  return out;
}

bool tokens_match(const TokenStream& actual, const TokenStream& expected) {
  return flatten(actual) == flatten(expected);
}

::testing::AssertionResult TokensEq(const char* actual_expr,
                                    const char* expected_expr,
                                    const TokenStream& actual,
                                    const TokenStream& expected) {
  std::vector<std::string> a = flatten(actual);
  std::vector<std::string> e = flatten(expected);
  if (a == e) return ::testing::AssertionSuccess();
  // Ends at the first differing line, or at the shorter length when one list is a prefix of the
  // other: `{a, b}` against `{a, b, c}` gives 2.
  size_t at = 0;
  while (at < a.size() && at < e.size() && a[at] == e[at]) ++at;
  return ::testing::AssertionFailure()
         << actual_expr << " does not have the tokens of " << expected_expr
         << "\nfirst difference at token line " << at << "\nexpected:\n"
         << window(e, at) << "actual:\n"
         << window(a, at) << "expected, printed:\n"
         << print_tokens(expected) << "\nactual, printed:\n"
         << print_tokens(actual);
}

::testing::AssertionResult TokensEq(const char* actual_expr,
                                    const char* expected_expr,
                                    const TokenStream& actual,
                                    std::string_view expected_source) {
  LexResult expected = lex_with_span(expected_source, Span::call_site());
  if (!expected.ok()) {
    const LexError& error = expected.error();
    return ::testing::AssertionFailure()
           << "the expected source " << expected_expr
           << " does not lex: " << error.line << ":" << error.column << ": "
           << error.message;
  }
  // Picks the stream overload, which ignores spans, so the call-site spans of the expected side
  // cannot cause a difference.
  return TokensEq(actual_expr, expected_expr, actual, expected.tokens());
}

::testing::AssertionResult SpanAt(const char* span_expr, const char*,
                                  const char*, Span span, uint32_t line,
                                  uint32_t column) {
  // Only the start is compared. The two unnamed parameters are the line and column expressions
  // that gtest passes as text.
  auto location = test_source_map().locate(span);
  if (location && location->line == line && location->column == column) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << span_expr << " is " << describe_span(span)
         << ", expected a span starting at " << line << ":" << column;
}

void PrintTo(Span span, std::ostream* os) {
  *os << "Span(" << describe_span(span) << ")";
}

}  // namespace kalmo
