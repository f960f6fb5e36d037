#pragma once

// Shared pieces of the fault-injection tests: realistic macro calls sent
// through the C ABI as the Rust crate sends them, and what the Rust crate
// needs of each answer, checked without trusting the core.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/c_abi.h"
#include "lib/macro_table.h"
#include "support/bridge/fake_compiler.h"
#include "support/tokens/lexer.h"
#include "support/tokens/source_map.h"

namespace kalmo::fault {

inline TokenStream lex_or_fail(std::string_view source) {
  static SourceMap map("fault.rs");
  LexResult result = lex(source, map);
  if (!result.ok()) {
    ADD_FAILURE() << "cannot lex the test input: " << result.error().message;
    return {};
  }
  return result.tokens();
}

// One call of each kind, on inputs that reach deep into the core: option
// values, a signature with generics and a return type, nested groups in the
// body, an output enumeration, a pattern.
struct Call {
  const char* name;
  MacroId macro;
  const char* args;
  const char* input;
};

inline const std::vector<Call>& realistic_calls() {
  static const std::vector<Call> calls = {
      {"main", MacroId::Main,
       R"(flavor = "multi_thread", worker_threads = 4, crate = "::my_rt")",
       R"(/// Runs the server.
#[inline] pub(crate) async fn serve<T: Clone>(port: u16) -> Result<(), String>
where T: Send {
    #![allow(unused)]
    let config = Config { port, ..Default::default() };
    match listen(&config).await { Ok(s) => s.run().await?, Err(e) => return Err(e) }
    Ok(())
})"},
      {"main_rt", MacroId::MainRt,
       R"(flavor = "current_thread", start_paused = true)",
       "async fn main() { println!(\"{}\", 1 + 2); }"},
      {"test", MacroId::Test,
       R"(flavor = "current_thread", unhandled_panic = "shutdown_runtime")",
       "#[should_panic] async fn it_works() -> std::io::Result<()> { let v = "
       "vec![1, 2]; assert_eq!(v.len(), 2); Ok(()) }"},
      {"test_rt bad args", MacroId::TestRt,
       "flavor = 1, worker_threads = \"x\", nonsense", "async fn t() {}"},
      {"main bad item", MacroId::Main, "", "struct NotAFunction { field: u8 }"},
      {"main_fail", MacroId::MainFail, "flavor = \"x\"", "fn f() {}"},
      {"declare_output_enum", MacroId::SelectPrivDeclareOutputEnum, "",
       "(_ _ _ _ _ _ _)"},
      {"clean_pattern", MacroId::SelectPrivCleanPattern, "",
       "Some((ref mut a, ref b, [mut c, ..]))"},
  };
  return calls;
}

struct Answer {
  int32_t status = -1;
  Vec<uint8_t> bytes;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

inline Answer call_abi(uint32_t index, const Vec<uint8_t>& args,
                       const Vec<uint8_t>& input, void* context,
                       KalmoLoadGroup load) {
  KalmoBuffer out{nullptr, 0};
  Answer answer;
  answer.status =
      kalmo_macros_expand(index, args.data(), args.size(), input.data(),
                          input.size(), context, load, &out);
  if (out.data != nullptr) answer.bytes.assign(out.data, out.data + out.size);
  kalmo_macros_free(out);
  return answer;
}

// What the Rust crate does with an answer, reduced to what a test can
// check: a status that the crate knows, and for each status a payload that
// it can use (tokens that decode, or a message).
inline ::testing::AssertionResult answer_is_sound(const Answer& answer) {
  std::string error;
  switch (answer.status) {
    case KALMO_STATUS_TOKENS:
      if (!wire::well_formed_output(answer.bytes, error)) {
        return ::testing::AssertionFailure() << error;
      }
      return ::testing::AssertionSuccess();
    case KALMO_STATUS_ABORT:
      if (answer.bytes.empty()) {
        return ::testing::AssertionFailure() << "abort without a message";
      }
      return ::testing::AssertionSuccess();
    case KALMO_STATUS_INTERNAL_ERROR:
      if (answer.text().rfind("kalmo_macros: internal error: ", 0) != 0) {
        return ::testing::AssertionFailure()
               << "internal error without the prefix: " << answer.text();
      }
      return ::testing::AssertionSuccess();
    case KALMO_STATUS_OUT_OF_MEMORY:
      if (!answer.bytes.empty()) {
        return ::testing::AssertionFailure() << "out of memory with a payload";
      }
      return ::testing::AssertionSuccess();
    default:
      return ::testing::AssertionFailure()
             << "unknown status " << answer.status;
  }
}

}  // namespace kalmo::fault
