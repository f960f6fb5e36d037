#pragma once

// Shared by the fuzz targets: the compiler side of the bridge
// (support/bridge/fake_compiler.h) with its refusals made findings, token
// comparisons, and the check that makes a finding a crash.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/c_abi.h"
#include "bridge/wire_format.h"
#include "support/bridge/fake_compiler.h"
#include "support/tokens/lexer.h"
#include "support/tokens/source_map.h"
#include "tokens/token_arena.h"
#include "tokens/token_stream.h"

namespace kalmo::fuzz {

// A violated invariant: print it and abort, which libFuzzer records as a
// crash with its input.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "invariant violated: %s\n", what.c_str());
  std::abort();
}
#define KALMO_FUZZ_CHECK(cond, what)        \
  do {                                      \
    if (!(cond)) ::kalmo::fuzz::fail(what); \
  } while (0)

// A fresh source map each time: one kept across inputs would keep every
// span ever made.
inline std::optional<TokenStream> lex_text(std::string_view text) {
  SourceMap map("fuzz.rs");
  LexResult result = lex(text, map);
  if (!result.ok()) return std::nullopt;
  return result.tokens();
}

// Walks two streams side by side without recursion; `spans` compares span
// ids too. Spacing counts only between two punctuation characters that can
// be one operator (`;` and `,` never are), the one place where it changes
// the meaning.
inline bool same_tokens(const TokenStream& a, const TokenStream& b, bool spans,
                        std::string* where = nullptr) {
  struct Frame {
    const TokenStream* a;
    const TokenStream* b;
    size_t next;
  };
  std::vector<Frame> stack{{&a, &b, 0}};
  auto differ = [&](const std::string& why) {
    if (where) *where = why;
    return false;
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.a->size() != f.b->size()) return differ("different lengths");
    if (f.next == f.a->size()) {
      stack.pop_back();
      continue;
    }
    size_t i = f.next++;
    const TokenTree& x = (*f.a)[i];
    const TokenTree& y = (*f.b)[i];
    if (x.kind() != y.kind())
      return differ("different kinds at " + std::string(x.text()));
    if (spans && x.span() != y.span()) return differ("different spans");
    switch (x.kind()) {
      case TokenKind::Ident:
        if (x.text() != y.text() || x.is_raw() != y.is_raw())
          return differ("ident " + std::string(x.text()) + " vs " +
                        std::string(y.text()));
        break;
      case TokenKind::Literal:
        if (x.text() != y.text())
          return differ("literal " + std::string(x.text()) + " vs " +
                        std::string(y.text()));
        break;
      case TokenKind::Punct: {
        if (x.punct_char() != y.punct_char()) return differ("punct");
        bool before_punct = i + 1 < f.a->size() && (*f.a)[i + 1].is_punct() &&
                            !x.is_punct(';') && !x.is_punct(',') &&
                            !(*f.a)[i + 1].is_punct(';') &&
                            !(*f.a)[i + 1].is_punct(',');
        if (before_punct && x.spacing() != y.spacing())
          return differ(std::string("spacing of ") + x.punct_char());
        break;
      }
      case TokenKind::Group:
        if (x.delimiter() != y.delimiter()) return differ("delimiter");
        stack.push_back({&x.stream(), &y.stream(), 0});
        break;
    }
  }
  return true;
}

using kalmo::acceptable_ident;
using kalmo::acceptable_literal;

// The compiler side of one macro call, which must build every output it
// gets (a finding otherwise).
class Compiler : public FakeCompiler {
 public:
  TokenStream receive(const Vec<uint8_t>& bytes) const {
    std::string error;
    std::optional<TokenStream> stream = FakeCompiler::receive(bytes, error);
    KALMO_FUZZ_CHECK(stream.has_value(),
                     "the compiler refuses the output: " + error);
    return *stream;
  }
};

// The compiler's view of a stream it sent: the `count` trees sent from id
// `first`.
inline TokenStream as_sent(const Compiler& compiler, uint32_t first,
                           uint32_t count) {
  return compiler.sent_range(first, count);
}

}  // namespace kalmo::fuzz
