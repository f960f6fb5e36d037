#include "lib/macro_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_compiler.h"
#include "test_support.h"

namespace kalmo {
namespace {

using testing::dump;

// The bridge calls an entry by its position, and rustc names it: each
// entry's id is its position, and its name finds it.
TEST(MacroTable, EveryEntryIsFoundByItsNameAtItsPosition) {
  for (size_t i = 0; i < kMacroCount; ++i) {
    SCOPED_TRACE(std::string(kMacroTable[i].name));
    EXPECT_EQ(static_cast<size_t>(kMacroTable[i].id), i);
    EXPECT_EQ(find_macro(kMacroTable[i].name), kMacroTable[i].id);
  }
}

TEST(MacroTable, FindMacroMatchesWholeCaseSensitiveNames) {
  for (const char* name :
       {"", "Main", "MAIN", "main ", " main", "mai", "main_", "kalmo::main",
        "select_priv", "select_priv_declare_output_enum!", "derive"}) {
    EXPECT_FALSE(find_macro(name).has_value()) << name;
  }
}

TEST(MacroTable, FixedErrorEntriesIgnoreTheirInput) {
  // Items that are functions and items that are not, with arguments that
  // the real macros would reject; none of it may leak into the answer.
  const char* const kArgs[] = {
      "",
      "flavor = \"current_thread\"",
      "flavor = \"nonsense\", worker_threads = 0, crate = 1 + 2",
      "# garbage = [1, 2] + :: ; (main)",
  };
  const char* const kItems[] = {
      "async fn main() { run().await }",
      "fn main(argc: i32) -> u8 { 0 }",
      "#[kalmo::test] #[test] async fn twice() {}",
      "struct NotAFunction;",
      "impl Foo { fn bar() {} }",
      "",
  };
  struct Entry {
    MacroId id;
    const char* literal;
  };
  const Entry kEntries[] = {
      {MacroId::MainFail,
       "\"The #[kalmo::main] macro requires rt or rt-multi-thread.\""},
      {MacroId::TestFail,
       "\"The #[kalmo::test] macro requires rt or rt-multi-thread.\""},
  };
  for (const Entry& entry : kEntries) {
    const std::string expected =
        std::string(":~@0 :@0 core@0 :~@0 :@0 compile_error@0 !@0 {@0 ") +
        entry.literal + "@0 }";
    for (const char* args : kArgs) {
      for (const char* item : kItems) {
        SCOPED_TRACE(std::string(args) + " | " + item);
        // Lexed with real spans, so that a token copied from the input
        // would show.
        Expansion result = expand_macro(entry.id, lex_ok(args), lex_ok(item));
        ASSERT_FALSE(result.aborted()) << result.abort_message();
        EXPECT_EQ(dump(result.tokens(), /*with_spans=*/true), expected);
      }
    }
  }
}

}  // namespace
}  // namespace kalmo
