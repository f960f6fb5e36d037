// The lexer (used by `quote` templates on every expansion and by the
// `crate` option) on sources of growing size.

#include <benchmark/benchmark.h>

#include <string>

#include "support/tokens/lexer.h"

namespace {

void BM_Lex(benchmark::State& state) {
  std::string source;
  for (int64_t k = 0; k < state.range(0); ++k) {
    source +=
        "/// Docs.\nfn f(x: &'a str) -> Result<u8, E> { let r = r#\"raw\"#; "
        "match x { \"a\" => 1u8, _ => 0x_ff } }\n";
  }
  for (auto _ : state) {
    kalmo::SourceMap map("bench.rs");
    kalmo::LexResult r = kalmo::lex(source, map);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(source.size()));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_Lex)->RangeMultiplier(8)->Range(1, 4096)->Complexity();
