// Allocation failure anywhere in an expansion: this binary replaces the
// global allocation functions with ones that fail on the k-th allocation,
// and runs each realistic call with k = 1, 2, ... until a call no longer
// reaches the failure. Every failed call must answer "out of memory" and
// leave nothing behind: no leak (LeakSanitizer in the sanitizer build), no
// per-thread state that changes the next call's output.

#include <cstdlib>
#include <new>

#include "fault_support.h"

namespace {

// The allocation number that fails (0: none), and the count so far. Only
// the allocations between arm() and disarm() are counted.
thread_local long fail_at = 0;
thread_local long allocations = 0;
thread_local bool armed = false;
thread_local bool failed = false;

void* allocate(std::size_t size, std::align_val_t align, bool nothrow) {
  if (armed && ++allocations == fail_at) {
    failed = true;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  if (size == 0) size = 1;
  void* p =
      align <= std::align_val_t{alignof(std::max_align_t)}
          ? std::malloc(size)
          : std::aligned_alloc(static_cast<std::size_t>(align),
                               (size + static_cast<std::size_t>(align) - 1) &
                                   ~(static_cast<std::size_t>(align) - 1));
  if (p == nullptr && !nothrow) throw std::bad_alloc();
  return p;
}

constexpr std::align_val_t kDefault{alignof(std::max_align_t)};

}  // namespace

// These allocation functions are malloc and free underneath; GCC cannot see
// that through the replacement and warns about every delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) { return allocate(n, kDefault, false); }
void* operator new[](std::size_t n) { return allocate(n, kDefault, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, kDefault, true);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return allocate(n, kDefault, true);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate(n, a, false);
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate(n, a, false);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

namespace kalmo::fault {
namespace {

using kalmo::FakeCompiler;

// The compiler side allocates too (it stands in for Rust code, whose
// allocations are not the core's): its loads are not counted.
int32_t uncounted_load(void* context, uint32_t origin, uint32_t head,
                       uint32_t tail, const uint8_t** data, size_t* size) {
  bool was_armed = armed;
  armed = false;
  int32_t rc =
      FakeCompiler::load_group(context, origin, head, tail, data, size);
  armed = was_armed;
  return rc;
}

Answer run(const Call& call, long fail_at_allocation, bool& hit) {
  FakeCompiler compiler;
  Vec<uint8_t> args = compiler.send(lex_or_fail(call.args));
  Vec<uint8_t> input = compiler.send(lex_or_fail(call.input));
  KalmoBuffer out{nullptr, 0};
  allocations = 0;
  fail_at = fail_at_allocation;
  failed = false;
  armed = true;
  int32_t status = kalmo_macros_expand(
      static_cast<uint32_t>(call.macro), args.data(), args.size(), input.data(),
      input.size(), &compiler, &uncounted_load, &out);
  armed = false;
  hit = failed;
  Answer answer;
  answer.status = status;
  if (out.data != nullptr) answer.bytes.assign(out.data, out.data + out.size);
  kalmo_macros_free(out);
  return answer;
}

TEST(AllocationFailure, EveryAllocationOfEveryCall) {
  for (const Call& call : realistic_calls()) {
    SCOPED_TRACE(call.name);
    bool hit = false;
    const Answer baseline = run(call, 0, hit);
    ASSERT_FALSE(hit);
    ASSERT_TRUE(answer_is_sound(baseline));
    ASSERT_NE(baseline.status, KALMO_STATUS_OUT_OF_MEMORY);
    long k = 1;
    for (;; ++k) {
      Answer a = run(call, k, hit);
      if (!hit) {
        // Past the last allocation: the normal answer.
        EXPECT_EQ(a.status, baseline.status);
        EXPECT_EQ(a.bytes, baseline.bytes);
        break;
      }
      ASSERT_EQ(a.status, KALMO_STATUS_OUT_OF_MEMORY)
          << "allocation " << k << " failed, answer: " << a.text();
      ASSERT_TRUE(a.bytes.empty());
      // A failure must not leave per-thread state (depth counters, caches)
      // that changes the next call.
      if (k % 16 == 1) {
        Answer again = run(call, 0, hit);
        ASSERT_EQ(again.bytes, baseline.bytes) << "after failing at " << k;
      }
    }
    // Each call allocates: a loop that ends at once tests nothing.
    EXPECT_GT(k, 5);
  }
}

}  // namespace
}  // namespace kalmo::fault
