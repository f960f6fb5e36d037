#pragma once

// The library's macros, in the order of the compiler-facing table.

#include <cstddef>
#include <cstdint>

#include "select/expansion.h"
#include "tokens/optional.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo {

enum class MacroKind : uint8_t { Attribute, FunctionLike };

enum class MacroId : uint32_t {
  Main,
  MainRt,
  Test,
  TestRt,
  MainFail,
  TestFail,
  SelectPrivDeclareOutputEnum,
  SelectPrivCleanPattern,
};

struct MacroEntry {
  MacroId id;
  Str name;
  MacroKind kind;
};

// Indexed by MacroId.
inline constexpr MacroEntry kMacroTable[] = {
    {MacroId::Main, "main", MacroKind::Attribute},
    {MacroId::MainRt, "main_rt", MacroKind::Attribute},
    {MacroId::Test, "test", MacroKind::Attribute},
    {MacroId::TestRt, "test_rt", MacroKind::Attribute},
    {MacroId::MainFail, "main_fail", MacroKind::Attribute},
    {MacroId::TestFail, "test_fail", MacroKind::Attribute},
    {MacroId::SelectPrivDeclareOutputEnum, "select_priv_declare_output_enum",
     MacroKind::FunctionLike},
    {MacroId::SelectPrivCleanPattern, "select_priv_clean_pattern",
     MacroKind::FunctionLike},
};

inline constexpr size_t kMacroCount =
    sizeof(kMacroTable) / sizeof(kMacroTable[0]);

Optional<MacroId> find_macro(Str name);

// Said where input needs more nesting than the caller's stack allows and no
// thread with a stack large enough could be started.
inline constexpr Str kNoDeepThread =
    "could not start a thread with a stack large enough for input nested "
    "this deep";

// Runs one macro. `args` is the attribute's argument stream (empty for a
// function-like macro); `input` is the annotated item or the macro's input.
Expansion expand_macro(MacroId id, TokenStream args, TokenStream input);

}  // namespace kalmo
