// The syntax corpus: every case of tests/data/syntax/<family>.txt is parsed
// by the family's parser and the verdict compared with the one recorded
// from rustc (tools/record_syntax_verdicts.sh) on the line `---- ok` or
// `---- err` above the case. Every accepted case must also print back to
// exactly the trees it was read from, spans and spacing included.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/syntax/parse_forms.h"
#include "support/tokens/lexer.h"
#include "syntax/all_nodes.h"
#include "syntax/parse.h"
#include "test_support.h"

namespace kalmo::syntax {
namespace {

// Parses a whole case and prints what it read, or gives the parse error.
using FamilyParser = std::function<Result<TokenStream>(const TokenStream&)>;

template <typename Node>
TokenStream print(const Node& node) {
  TokenBuilder out;
  out.append(node);
  return std::move(out).build();
}

template <typename Node>
TokenStream print_all(const ArenaList<Node>& nodes) {
  TokenBuilder out;
  for (const Node& node : nodes) out.append(node);
  return std::move(out).build();
}

// A parser for the whole stream whose node is printed by `print`.
template <typename ParseFn>
FamilyParser whole(ParseFn parse_fn) {
  return [parse_fn](const TokenStream& input) -> Result<TokenStream> {
    auto node = parse_all(input, parse_fn);
    if (!node.ok()) return node.take_error();
    return print(node.value());
  };
}

Result<TokenStream> parse_where_case(const TokenStream& input) {
  auto clause = parse_all(input, parse_where_clause);
  if (!clause.ok()) return clause.take_error();
  if (clause.value().empty())
    return MacroError::at(Span::call_site(), "no where clause");
  return print(clause.value());
}

Result<TokenStream> parse_attr_case(const TokenStream& input) {
  auto attrs = parse_all(input, [](Cursor& c) -> Result<ArenaList<Attribute>> {
    KALMO_TRY(ArenaList<Attribute> inner, parse_inner_attrs(c));
    KALMO_TRY(ArenaList<Attribute> outer, parse_outer_attrs(c));
    for (const Attribute& a : outer) inner.push_back(a);
    return inner;
  });
  if (!attrs.ok()) return attrs.take_error();
  return print_all(attrs.value());
}

Result<TokenStream> parse_attr_args_case(const TokenStream& input) {
  auto args = parse_attr_args(input);
  if (!args.ok()) return args.take_error();
  return print_all(args.value());
}

FamilyParser parser_for(const std::string& family) {
  if (family == "signature") return whole(parse_signature);
  if (family == "type") return whole(parse_type);
  if (family == "generics") return whole(parse_generics);
  if (family == "where") return parse_where_case;
  if (family == "attr") return parse_attr_case;
  if (family == "attr_args") return parse_attr_args_case;
  if (family == "expr") return whole(parse_expr);
  if (family == "pattern") return whole(parse_pat);
  return nullptr;
}

struct Case {
  std::string verdict;  // `ok` or `err`
  std::string text;
};

// The cases of a family's file, each opened by the line `---- VERDICT`.
// A line before the first such line makes a case without a verdict, which
// the test reports.
std::vector<Case> read_cases(const std::string& path) {
  static constexpr std::string_view kOpening = "---- ";
  std::ifstream in(path);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kOpening, 0) == 0) {
      cases.push_back({line.substr(kOpening.size()), ""});
      continue;
    }
    if (cases.empty()) cases.push_back({"", ""});
    cases.back().text += line;
    cases.back().text += '\n';
  }
  return cases;
}

// Flattens a stream depth first, without recursion: one entry per tree,
// and one closing entry per group.
struct FlatTree {
  TokenKind kind;
  std::string text;
  char punct;
  Spacing spacing;
  Delimiter delimiter;
  Span span;
  bool raw;
  bool close;
  bool operator==(const FlatTree&) const = default;
};

std::vector<FlatTree> flatten(const TokenStream& stream) {
  std::vector<FlatTree> out;
  std::vector<std::pair<const TokenStream*, size_t>> stack{{&stream, 0}};
  while (!stack.empty()) {
    auto& [s, i] = stack.back();
    if (i == s->size()) {
      stack.pop_back();
      if (!stack.empty())
        out.push_back({TokenKind::Group, "", 0, Spacing::Alone, Delimiter::None,
                       Span(), false, true});
      continue;
    }
    const TokenTree& t = (*s)[i++];
    out.push_back({t.kind(), t.is_group() ? "" : std::string(t.text()),
                   t.is_punct() ? t.punct_char() : '\0',
                   t.is_punct() ? t.spacing() : Spacing::Alone,
                   t.is_group() ? t.delimiter() : Delimiter::None, t.span(),
                   t.is_ident() && t.is_raw(), false});
    if (t.is_group()) stack.push_back({&t.stream(), 0});
  }
  return out;
}

TokenStream without_top_level_commas(const TokenStream& stream) {
  Vec<TokenTree> trees;
  for (const TokenTree& t : stream) {
    if (!t.is_punct(',')) trees.push_back(t);
  }
  return TokenStream(std::move(trees));
}

class SyntaxCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(SyntaxCorpus, AgreesWithRecordedVerdicts) {
  const std::string family = GetParam();
  const std::string dir = std::string(KALMO_TEST_DATA_DIR) + "/syntax/";
  if (!std::ifstream(dir + family + ".txt"))
    GTEST_SKIP() << "no cases for " << family;
  std::vector<Case> cases = read_cases(dir + family + ".txt");
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(cases[i].verdict == "ok" || cases[i].verdict == "err")
        << family << " case " << i << " has no verdict `" << cases[i].verdict
        << "`: re-run tools/record_syntax_verdicts.sh";
  }
  FamilyParser parser = parser_for(family);
  ASSERT_TRUE(parser) << "no parser for family " << family;

  size_t agreed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& text = cases[i].text;
    SourceMap map(family + ".txt");
    LexResult lexed = lex(text, map);
    bool ok = false;
    std::string why;
    std::optional<TokenStream> input, printed;
    if (lexed.ok()) {
      input = lexed.tokens();
      Result<TokenStream> result = parser(lexed.tokens());
      ok = result.ok();
      if (ok) {
        printed = result.take();
      } else {
        why = result.error().message();
      }
    } else {
      why = "lex error: " + std::string(lexed.error().message);
    }
    const bool expected_ok = cases[i].verdict == "ok";
    EXPECT_EQ(ok, expected_ok)
        << family << " case " << i << " (rustc: " << cases[i].verdict
        << ", ours: " << (ok ? "ok" : "err: " + why) << "):\n"
        << text;
    if (ok == expected_ok) ++agreed;
    if (ok) {
      // The argument list keeps its items, not the commas between them.
      if (family == "attr_args") input = without_top_level_commas(*input);
      EXPECT_TRUE(flatten(*printed) == flatten(*input))
          << family << " case " << i << " does not print back as read:\n"
          << text << "printed:\n"
          << exact_tokens(*printed);
    }
  }
  RecordProperty("cases", static_cast<int>(cases.size()));
  RecordProperty("agreed", static_cast<int>(agreed));
  std::cout << "[ corpus   ] " << family << ": " << agreed << "/"
            << cases.size() << " agree with rustc\n";
}

INSTANTIATE_TEST_SUITE_P(Families, SyntaxCorpus,
                         ::testing::Values("signature", "type", "generics",
                                           "where", "attr", "attr_args", "expr",
                                           "pattern"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kalmo::syntax
