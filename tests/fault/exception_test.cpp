// Exceptions thrown deep inside an expansion, from the compiler's group
// loader at every point where the core asks for a group: the C ABI must turn
// each into a status and a message, and the next call must be unaffected.

#include <stdexcept>

#include "fault_support.h"

namespace kalmo::fault {
namespace {

using kalmo::FakeCompiler;

// Stands in for the compiler and passes itself as the loader context, so load() must hand on the
// address of the inner FakeCompiler and not the context it was given.
struct ThrowingCompiler {
  FakeCompiler compiler;
  int loads = 0;
  int throw_at = -1;
  int what = 0;

  static int32_t load(void* context, uint32_t origin, uint32_t head,
                      uint32_t tail, const uint8_t** data, size_t* size) {
    auto* self = static_cast<ThrowingCompiler*>(context);
    // The count is compared before it is raised, so loads are numbered from 0: throw_at = 2 lets
    // loads 0 and 1 through and throws on the third. With -1 no load matches, which gives the
    // undisturbed run.
    if (self->loads++ == self->throw_at) {
      switch (self->what) {
        case 0:
          throw std::runtime_error("the loader exploded");
        case 1:
          throw std::bad_alloc();
        case 2:
          throw 42;
        default:
          // An empty what() must still give a well-formed answer: the bare prefix with nothing
          // after it.
          throw std::logic_error("");
      }
    }
    return FakeCompiler::load_group(&self->compiler, origin, head, tail, data,
                                    size);
  }
};

// Builds a fresh compiler for each run, so tree numbers and the load count start over and load n
// is the same request in every run of a call.
Answer run(const Call& call, int throw_at, int what, int* loads = nullptr) {
  ThrowingCompiler c;
  c.throw_at = throw_at;
  c.what = what;
  Vec<uint8_t> args = c.compiler.send(lex_or_fail(call.args));
  Vec<uint8_t> input = c.compiler.send(lex_or_fail(call.input));
  Answer a = call_abi(static_cast<uint32_t>(call.macro), args, input, &c,
                      &ThrowingCompiler::load);
  if (loads) *loads = c.loads;
  return a;
}

TEST(Exceptions, FromEveryGroupLoad) {
  struct Expected {
    int32_t status;
    const char* text;
  };
  // Indexed by `what`, so the order must match the cases of the switch in ThrowingCompiler::load.
  const Expected expected[] = {
      {KALMO_STATUS_INTERNAL_ERROR,
       "kalmo_macros: internal error: the loader exploded"},
      {KALMO_STATUS_OUT_OF_MEMORY, ""},
      {KALMO_STATUS_INTERNAL_ERROR,
       "kalmo_macros: internal error: unknown exception"},
      {KALMO_STATUS_INTERNAL_ERROR, "kalmo_macros: internal error: "},
  };
  int thrown = 0;
  for (const Call& call : realistic_calls()) {
    SCOPED_TRACE(call.name);
    int loads = 0;
    const Answer baseline = run(call, -1, 0, &loads);
    ASSERT_TRUE(answer_is_sound(baseline));
    for (int n = 0; n < loads; ++n) {
      for (int what = 0; what < 4; ++what) {
        Answer a = run(call, n, what);
        EXPECT_TRUE(answer_is_sound(a));
        EXPECT_EQ(a.status, expected[what].status) << "load " << n;
        EXPECT_EQ(a.text(), expected[what].text) << "load " << n;
        ++thrown;
      }
      // The baseline comparison comes after all four kinds of exception, so state left by one of
      // them would show here.
      Answer again = run(call, -1, 0);
      ASSERT_EQ(again.bytes, baseline.bytes) << "after a throw at load " << n;
    }
  }
  // A call that loads no group adds nothing to the count; this keeps the test from passing without
  // having thrown.
  EXPECT_GT(thrown, 20);
}

}  // namespace
}  // namespace kalmo::fault
