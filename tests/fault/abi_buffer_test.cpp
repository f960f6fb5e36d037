// Corrupted and truncated buffers handed to the C ABI, at the top level and
// inside lazily loaded groups: every one must come back as a status the
// Rust crate understands, never as a crash, a hang or a sanitizer report.

#include <cstdint>
#include <vector>

#include "fault_support.h"

namespace kalmo::fault {
namespace {

using kalmo::FakeCompiler;

// The buffers stay with the compiler that encoded them, because the same object is passed to the
// call as the context for loading groups.
struct Sent {
  FakeCompiler compiler;
  Vec<uint8_t> args, input;
};

void send(const Call& call, Sent& sent) {
  sent.args = sent.compiler.send(lex_or_fail(call.args));
  sent.input = sent.compiler.send(lex_or_fail(call.input));
}

uint32_t index_of(MacroId id) { return static_cast<uint32_t>(id); }

// Every truncation of the argument and of the item buffer.
TEST(AbiBuffers, TruncatedTopLevelBuffers) {
  for (const Call& call : realistic_calls()) {
    SCOPED_TRACE(call.name);
    Sent sent;
    send(call, sent);
    for (bool cut_args : {true, false}) {
      const Vec<uint8_t>& whole = cut_args ? sent.args : sent.input;
      // Lengths run from 0 to one less than the whole, so the intact buffer is not among the cuts.
      for (size_t len = 0; len < whole.size(); ++len) {
        Vec<uint8_t> cut(whole.begin(), whole.begin() + len);
        Answer a = cut_args
                       ? call_abi(index_of(call.macro), cut, sent.input,
                                  &sent.compiler, &FakeCompiler::load_group)
                       : call_abi(index_of(call.macro), sent.args, cut,
                                  &sent.compiler, &FakeCompiler::load_group);
        ASSERT_TRUE(answer_is_sound(a)) << "cut at " << len;
        // Only an empty buffer is a valid (empty) stream; any other cut
        // loses a tree or its count, which the decoder must notice (both
        // streams are decoded before any macro runs).
        if (len != 0) {
          EXPECT_EQ(a.status, KALMO_STATUS_INTERNAL_ERROR)
              << "cut at " << len << ": " << a.text();
        }
      }
    }
  }
}

// Every byte of both buffers, flipped in three ways.
TEST(AbiBuffers, FlippedBytes) {
  for (const Call& call : realistic_calls()) {
    SCOPED_TRACE(call.name);
    Sent sent;
    send(call, sent);
    for (bool in_args : {true, false}) {
      // Fresh copies for each pass, so the buffer that is not the target stays intact.
      Vec<uint8_t> args = sent.args, input = sent.input;
      Vec<uint8_t>& target = in_args ? args : input;
      for (size_t i = 0; i < target.size(); ++i) {
        // Lowest bit, highest bit and all bits: 0x05 becomes 0x04, 0x85 and 0xFA.
        for (uint8_t mask : {0x01, 0x80, 0xFF}) {
          target[i] ^= mask;
          Answer a = call_abi(index_of(call.macro), args, input, &sent.compiler,
                              &FakeCompiler::load_group);
          // The same XOR restores the byte, so each call sees exactly one changed byte.
          target[i] ^= mask;
          // No particular status is asked for, unlike for the cuts: a changed byte may still leave
          // a stream that decodes.
          ASSERT_TRUE(answer_is_sound(a)) << "byte " << i << " ^ " << int{mask};
        }
      }
    }
  }
}

// A compiler side that damages the n-th group level it serves.
struct DamagingCompiler {
  FakeCompiler compiler;
  // Successful loads so far, counted whether or not they are damaged.
  int serve_count = 0;
  // Zero-based number of the load to damage; -1 matches none, which leaves a plain counter.
  int damage_at = -1;
  enum class Damage { Truncate, Flip, Fail, NullData } damage = Damage::Flip;
  size_t offset = 0;
  // A member rather than a local, because `*data` points into it after `load` has returned.
  Vec<uint8_t> damaged;

  static int32_t load(void* context, uint32_t origin, uint32_t head,
                      uint32_t tail, const uint8_t** data, size_t* size) {
    auto* self = static_cast<DamagingCompiler*>(context);
    int32_t rc = FakeCompiler::load_group(&self->compiler, origin, head, tail,
                                          data, size);
    // A failed load returns before the increment and is not counted. The comparison uses the count
    // before the increment, so `damage_at` 0 hits the first successful load.
    if (rc != 0 || self->serve_count++ != self->damage_at) return rc;
    switch (self->damage) {
      case Damage::Fail:
        return -1;
      // Reports success with a null pointer and leaves `*size` as the real load set it.
      case Damage::NullData:
        *data = nullptr;
        return 0;
      case Damage::Truncate:
        // Here `offset` is the length kept: 0 empties the level, and an offset past the end leaves
        // it whole.
        self->damaged.assign(*data, *data + std::min(self->offset, *size));
        break;
      case Damage::Flip:
        self->damaged.assign(*data, *data + *size);
        if (!self->damaged.empty()) {
          // The offset wraps to stay inside the level: offset 13 in a level of 5 bytes flips byte
          // 3. The check above avoids a remainder by zero.
          self->damaged[self->offset % self->damaged.size()] ^= 0xFF;
        }
        break;
    }
    *data = self->damaged.data();
    *size = self->damaged.size();
    return 0;
  }
};

// Counts the group levels that one call loads.
int loads_of(const Call& call) {
  // `damage_at` keeps its default, so the levels pass through unchanged and are only counted.
  DamagingCompiler c;
  Vec<uint8_t> args = c.compiler.send(lex_or_fail(call.args));
  Vec<uint8_t> input = c.compiler.send(lex_or_fail(call.input));
  Answer a =
      call_abi(index_of(call.macro), args, input, &c, &DamagingCompiler::load);
  EXPECT_TRUE(answer_is_sound(a));
  return c.serve_count;
}

TEST(AbiBuffers, DamagedGroupLevels) {
  using Damage = DamagingCompiler::Damage;
  int damaged_calls = 0;
  for (const Call& call : realistic_calls()) {
    SCOPED_TRACE(call.name);
    // The count from an undamaged run bounds `n`. Nothing is altered before load `n`, so the
    // damaged run should reach it in the same way.
    int loads = loads_of(call);
    for (int n = 0; n < loads; ++n) {
      for (Damage damage :
           {Damage::Fail, Damage::NullData, Damage::Truncate, Damage::Flip}) {
        // Only Truncate and Flip read the offset. Each load number adds 4 kinds times 6 offsets,
        // 24 calls, to `damaged_calls`, so the final check needs at least five loads in total.
        for (size_t offset : {0, 1, 4, 5, 9, 13}) {
          // A new compiler for each run, so that `serve_count` starts at 0 again.
          DamagingCompiler c;
          c.damage_at = n;
          c.damage = damage;
          c.offset = offset;
          Vec<uint8_t> args = c.compiler.send(lex_or_fail(call.args));
          Vec<uint8_t> input = c.compiler.send(lex_or_fail(call.input));
          Answer a = call_abi(index_of(call.macro), args, input, &c,
                              &DamagingCompiler::load);
          ASSERT_TRUE(answer_is_sound(a))
              << "load " << n << " damage " << int(damage) << " offset "
              << offset;
          // Only a refused load has a fixed outcome to compare with; the other kinds are held to a
          // sound answer alone.
          if (damage == Damage::Fail) {
            EXPECT_EQ(a.status, KALMO_STATUS_INTERNAL_ERROR);
            EXPECT_NE(a.text().find("did not supply the contents of a group"),
                      std::string::npos)
                << a.text();
          }
          ++damaged_calls;
        }
      }
    }
  }
  // The calls must actually read groups lazily, or this test tests nothing.
  EXPECT_GT(damaged_calls, 100);
}

TEST(AbiBuffers, InvalidCallArguments) {
  FakeCompiler compiler;
  Vec<uint8_t> input = compiler.send(lex_or_fail("async fn f() {}"));
  KalmoBuffer out{nullptr, 0};
  // Kept apart from the table below because without an output buffer there is no message to read,
  // only the status.
  EXPECT_EQ(kalmo_macros_expand(0, nullptr, 0, input.data(), input.size(),
                                &compiler, &FakeCompiler::load_group, nullptr),
            KALMO_STATUS_INTERNAL_ERROR);
  struct Case {
    uint32_t index;
    const uint8_t* args;
    size_t args_size;
    const uint8_t* input;
    size_t input_size;
    KalmoLoadGroup load;
    const char* message;
  };
  // A null buffer is refused only when its size is not 0. The third and fourth rows claim 3 and 1
  // bytes and are refused, while the last passes null arguments of size 0 and gets as far as
  // needing the group loader.
  const Case cases[] = {
      {8, nullptr, 0, input.data(), input.size(), &FakeCompiler::load_group,
       "unknown macro number"},
      {0xFFFFFFFF, nullptr, 0, nullptr, 0, &FakeCompiler::load_group,
       "unknown macro number"},
      {0, nullptr, 3, input.data(), input.size(), &FakeCompiler::load_group,
       "missing token buffer"},
      {0, nullptr, 0, nullptr, 1, &FakeCompiler::load_group,
       "missing token buffer"},
      {0, nullptr, 0, input.data(), input.size(), nullptr,
       "did not supply the contents of a group"},
  };
  for (const Case& c : cases) {
    int32_t status = kalmo_macros_expand(c.index, c.args, c.args_size, c.input,
                                         c.input_size, &compiler, c.load, &out);
    // Copied before the buffer is freed, since the checks below still read the message.
    std::string text(reinterpret_cast<char*>(out.data), out.size);
    kalmo_macros_free(out);
    EXPECT_EQ(status, KALMO_STATUS_INTERNAL_ERROR) << c.message;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kalmo::fault
