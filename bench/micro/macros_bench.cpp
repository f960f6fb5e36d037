// Each macro through the C ABI, as rustc calls it (top levels sent, groups
// loaded on request, output encoded and rebuilt on the compiler's side),
// on inputs of growing size. Google Benchmark fits the cost against the
// input size (the `_BigO` lines): each should be linear, or constant where
// the input is passed through unread (deep nesting inside a body).

#include <benchmark/benchmark.h>

#include <string>

#include "fuzz/fuzz_support.h"
#include "lib/macro_table.h"
#include "support/bridge/fake_compiler.h"

namespace {

using namespace kalmo;

TokenStream lex_or_die(const std::string& source) {
  auto lexed = fuzz::lex_text(source);
  if (!lexed) fuzz::fail("benchmark input does not lex");
  return *lexed;
}

size_t count_tokens(const TokenStream& stream) {
  size_t n = 0;
  std::vector<const TokenStream*> stack{&stream};
  while (!stack.empty()) {
    const TokenStream* s = stack.back();
    stack.pop_back();
    for (const TokenTree& t : *s) {
      ++n;
      if (t.is_group()) stack.push_back(&t.stream());
    }
  }
  return n;
}

// One full call; the compiler side rebuilds the output as rustc's bridge
// would (without that the encoded output could be lazily wrong).
void run(benchmark::State& state, MacroId macro, const std::string& args,
         const std::string& item) {
  TokenStream a = lex_or_die(args), i = lex_or_die(item);
  size_t tokens = count_tokens(a) + count_tokens(i);
  for (auto _ : state) {
    ArenaScope arena;  // what the compiler side rebuilds, per call
    FakeCompiler compiler;
    Vec<uint8_t> al = compiler.send(a), il = compiler.send(i);
    KalmoBuffer out{nullptr, 0};
    int32_t status = kalmo_macros_expand(
        static_cast<uint32_t>(macro), al.data(), al.size(), il.data(),
        il.size(), &compiler, &FakeCompiler::load_group, &out);
    if (status != KALMO_STATUS_TOKENS && status != KALMO_STATUS_ABORT) {
      state.SkipWithError("the macro failed");
    }
    benchmark::DoNotOptimize(out.data);
    kalmo_macros_free(out);
  }
  state.SetComplexityN(state.range(0));
  state.counters["tokens"] = static_cast<double>(tokens);
  // Seconds per input token (printed with an SI prefix: 40n is 40 ns).
  state.counters["per_token"] = benchmark::Counter(
      static_cast<double>(tokens) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const char* kStatement =
    "let total: u64 = values.iter().map(|x| x * 2 + 1).sum(); "
    "if total > 3 { values.retain(|x| x % 2 == 0); } ";

std::string long_body(int64_t statements) {
  std::string body = "async fn run() {";
  for (int64_t k = 0; k < statements; ++k) body += kStatement;
  return body + "}";
}

std::string many_attributes(int64_t attrs) {
  std::string item;
  for (int64_t k = 0; k < attrs; ++k)
    item += "#[doc = \"line\"] #[allow(unused)] ";
  return item + "async fn run() { work().await; }";
}

std::string long_signature(int64_t params) {
  std::string item = "async fn run(";
  for (int64_t k = 0; k < params; ++k) {
    item += "p" + std::to_string(k) + ": Option<Vec<(u8, &'static str)>>, ";
  }
  return item + ") -> Result<(), String> { Ok(()) }";
}

std::string deep_type(int64_t depth) {
  std::string ty = "u8";
  for (int64_t k = 0; k < depth; ++k) ty = "Vec<" + ty + ">";
  return "async fn run() -> " + ty + " { todo!() }";
}

std::string deep_body(int64_t depth) {
  std::string inner = "x";
  for (int64_t k = 0; k < depth; ++k) inner = "{ (" + inner + ") }";
  return "async fn run() { let v = " + inner + "; }";
}

std::string long_args(int64_t n) {
  // Valid options first, then repetitions that each give an error.
  std::string args = "flavor = \"current_thread\", start_paused = true";
  for (int64_t k = 0; k < n; ++k) args += ", start_paused = false";
  return args;
}

void BM_MainLongBody(benchmark::State& s) {
  run(s, MacroId::Main, "", long_body(s.range(0)));
}
void BM_TestLongBody(benchmark::State& s) {
  run(s, MacroId::Test, "flavor = \"current_thread\"", long_body(s.range(0)));
}
void BM_MainManyAttributes(benchmark::State& s) {
  run(s, MacroId::Main, "", many_attributes(s.range(0)));
}
void BM_MainLongSignature(benchmark::State& s) {
  run(s, MacroId::Main, "", long_signature(s.range(0)));
}
void BM_MainDeepReturnType(benchmark::State& s) {
  run(s, MacroId::Main, "", deep_type(s.range(0)));
}
void BM_MainDeepBody(benchmark::State& s) {
  run(s, MacroId::Main, "", deep_body(s.range(0)));
}
void BM_MainLongArgumentList(benchmark::State& s) {
  run(s, MacroId::Main, long_args(s.range(0)), "async fn run() {}");
}
void BM_DeclareOutputEnum(benchmark::State& s) {
  std::string input = "(";
  for (int64_t k = 0; k < s.range(0); ++k) input += "_ ";
  run(s, MacroId::SelectPrivDeclareOutputEnum, "", input + ")");
}
void BM_CleanPattern(benchmark::State& s) {
  std::string pat = "(";
  for (int64_t k = 0; k < s.range(0); ++k)
    pat += "ref mut a" + std::to_string(k) + ", ";
  run(s, MacroId::SelectPrivCleanPattern, "", pat + ")");
}
void BM_MainFail(benchmark::State& s) {
  run(s, MacroId::MainFail, "", long_body(s.range(0)));
}

}  // namespace

BENCHMARK(BM_MainLongBody)->RangeMultiplier(4)->Range(1, 1024)->Complexity();
BENCHMARK(BM_TestLongBody)->RangeMultiplier(4)->Range(1, 1024)->Complexity();
BENCHMARK(BM_MainManyAttributes)
    ->RangeMultiplier(4)
    ->Range(1, 1024)
    ->Complexity();
BENCHMARK(BM_MainLongSignature)
    ->RangeMultiplier(4)
    ->Range(1, 1024)
    ->Complexity();
BENCHMARK(BM_MainDeepReturnType)
    ->RangeMultiplier(2)
    ->Range(1, 128)
    ->Complexity();
BENCHMARK(BM_MainDeepBody)->RangeMultiplier(4)->Range(1, 4096)->Complexity();
BENCHMARK(BM_MainLongArgumentList)
    ->RangeMultiplier(4)
    ->Range(1, 1024)
    ->Complexity();
BENCHMARK(BM_DeclareOutputEnum)->RangeMultiplier(2)->Range(1, 64)->Complexity();
BENCHMARK(BM_CleanPattern)->RangeMultiplier(4)->Range(1, 1024)->Complexity();
BENCHMARK(BM_MainFail)->RangeMultiplier(4)->Range(1, 1024)->Complexity();
