// The lexer against rustc's verdicts on literal and identifier forms:
// tests/data/syntax/token.txt holds the cases, each after what nightly
// rustc said about it (tools/record_syntax_verdicts.sh token). The lexer
// must accept exactly the tokens that rustc accepts from a macro (the
// second verdict), and read an accepted literal as one literal token.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tokens/lexer.h"
#include "test_support.h"
#include "tokens/utf8.h"

namespace kalmo {
namespace {

struct TokenCase {
  std::string token_verdict;  // rustc's second reading: `ok` or `err`
  std::string line;           // the case as written in the file
  std::string text;           // with <U+XXXX> replaced
  bool literal = false;
  bool refused_here = false;
};

// <U+XXXX> to the code point.
std::string decode_notation(const std::string& line) {
  Text out;
  for (size_t i = 0; i < line.size();) {
    size_t close = line.find('>', i);
    if (line.compare(i, 3, "<U+") == 0 && close != std::string::npos) {
      append_utf8(out, static_cast<char32_t>(std::stoul(
                           line.substr(i + 3, close - i - 3), nullptr, 16)));
      i = close + 1;
    } else {
      out += line[i++];
    }
  }
  return std::string(out.view());
}

std::vector<TokenCase> read_token_cases(const std::string& path) {
  std::ifstream in(path);
  std::vector<TokenCase> cases;
  std::string line;
  bool literals = false;
  bool refuse_next = false;
  while (std::getline(in, line)) {
    if (line == "// == literals") literals = true;
    if (line.rfind("// == identifiers", 0) == 0) literals = false;
    if (line.rfind("// refused here:", 0) == 0) refuse_next = true;
    if (line.empty() || line.rfind("//", 0) == 0) continue;
    // Three verdicts, each followed by a space, then the case.
    std::string verdicts[3];
    size_t at = 0;
    for (std::string& verdict : verdicts) {
      const size_t space = line.find(' ', at);
      if (space == std::string::npos) break;
      verdict = line.substr(at, space - at);
      at = space + 1;
    }
    const std::string text = line.substr(at);
    cases.push_back(
        {verdicts[1], text, decode_notation(text), literals, refuse_next});
    refuse_next = false;
  }
  return cases;
}

TEST(LexerVerdicts, AgreeWithRustc) {
  const std::string dir = std::string(KALMO_TEST_DATA_DIR) + "/syntax/";
  std::vector<TokenCase> cases = read_token_cases(dir + "token.txt");
  ASSERT_GT(cases.size(), 200u);
  for (const TokenCase& c : cases) {
    ASSERT_TRUE(c.token_verdict == "ok" || c.token_verdict == "err")
        << c.line
        << ": no verdict; re-run tools/record_syntax_verdicts.sh token";
  }
  size_t accepted = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TokenCase& c = cases[i];
    SourceMap map("token.txt");
    LexResult result = lex(c.text, map);
    const TokenStream* tokens = result.ok() ? &result.tokens() : nullptr;
    bool rustc_ok = c.token_verdict == "ok";
    if (c.refused_here) {
      EXPECT_TRUE(rustc_ok) << c.line << ": rustc no longer accepts it";
      EXPECT_EQ(tokens, nullptr) << c.line << ": should be refused";
      continue;
    }
    EXPECT_EQ(tokens != nullptr, rustc_ok)
        << c.line << " (rustc: " << c.token_verdict << ", ours: "
        << (tokens ? "ok" : "err: " + std::string(result.error().message))
        << ")";
    if (tokens == nullptr) continue;
    ++accepted;
    if (c.literal) {
      // One literal token, its text as written (a file's CR LF as LF).
      std::string expected = c.text;
      for (size_t at; (at = expected.find("\r\n")) != std::string::npos;) {
        expected.erase(at, 1);
      }
      ASSERT_EQ(tokens->size(), 1u) << c.line;
      EXPECT_TRUE((*tokens)[0].is_literal()) << c.line;
      EXPECT_EQ((*tokens)[0].text(), expected) << c.line;
    }
  }
  std::cout << "[ tokens   ] " << cases.size() << " cases, " << accepted
            << " accepted\n";
}

}  // namespace
}  // namespace kalmo
