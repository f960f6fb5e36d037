#include "lib/deep_nesting.h"

// The platform code of the deep thread. std::thread cannot choose its
// stack size, so the thread is started with the platform's own call:
// pthread_create with pthread_attr_setstacksize on POSIX systems,
// CreateThread with a stack reservation on Windows (MSVC and MinGW alike).
// Elsewhere there is no deep thread, and deep input fails at the caller's
// limit as before. The two threads never run at the same time: one waits
// while the other works, so the lock only orders their memory.

#include <exception>

#include "syntax/depth_guard.h"
#include "tokens/token_arena.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#define KALMO_DEEP_THREADS 1
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define KALMO_DEEP_THREADS 1
#endif

namespace kalmo {

#if defined(KALMO_DEEP_THREADS)

namespace {

// A mutex and a condition variable of the platform.
class Monitor {
 public:
#if defined(_WIN32)
  Monitor() {
    InitializeSRWLock(&lock_);
    InitializeConditionVariable(&changed_);
  }
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }
  void wait() { SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0); }
  void notify() { WakeAllConditionVariable(&changed_); }

 private:
  SRWLOCK lock_;
  CONDITION_VARIABLE changed_;
#else
  Monitor() = default;
  ~Monitor() {
    pthread_cond_destroy(&changed_);
    pthread_mutex_destroy(&lock_);
  }
  void lock() { pthread_mutex_lock(&lock_); }
  void unlock() { pthread_mutex_unlock(&lock_); }
  void wait() { pthread_cond_wait(&changed_, &lock_); }
  void notify() { pthread_cond_broadcast(&changed_); }

 private:
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
#endif
 public:
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
};

// What the two threads share for one run.
struct Run {
  Run(FunctionRef w, int l) : work(w), limit(l), arena(current_arena()) {}

  FunctionRef work;
  int limit;
  // The caller's arena: what the deep thread makes, the caller returns.
  TokenArena& arena;
  std::exception_ptr failure;
  bool finished = false;
  // A call the deep thread waits on, and what it threw.
  const FunctionRef* call = nullptr;
  std::exception_ptr call_failure;
  Monitor monitor;
};

// The run of this thread, on a deep thread.
thread_local Run* current_run = nullptr;

void deep_thread_main(Run& run) {
  current_run = &run;
  ArenaScope scope(run.arena);
  try {
    syntax::DepthGuard::Deeper deeper(run.limit);
    run.work();
  } catch (...) {
    run.failure = std::current_exception();
  }
  current_run = nullptr;
  run.monitor.lock();
  run.finished = true;
  run.monitor.notify();
  run.monitor.unlock();
}

// The calling thread's side: runs the deep thread's calls until it ends.
void serve(Run& run) {
  run.monitor.lock();
  while (!run.finished) {
    if (run.call == nullptr) {
      run.monitor.wait();
      continue;
    }
    const FunctionRef* call = run.call;
    run.monitor.unlock();
    std::exception_ptr failure;
    try {
      (*call)();
    } catch (...) {
      failure = std::current_exception();
    }
    run.monitor.lock();
    run.call_failure = failure;
    run.call = nullptr;
    run.monitor.notify();
  }
  run.monitor.unlock();
}

#if defined(_WIN32)
DWORD WINAPI thread_entry(LPVOID run) {
  deep_thread_main(*static_cast<Run*>(run));
  return 0;
}

bool start_and_serve(Run& run, std::size_t stack_bytes) {
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_entry, &run,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  serve(run);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}
#else
extern "C" void* kalmo_deep_thread_entry(void* run) {
  deep_thread_main(*static_cast<Run*>(run));
  return nullptr;
}

bool start_and_serve(Run& run, std::size_t stack_bytes) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
      pthread_create(&thread, &attributes, kalmo_deep_thread_entry, &run) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  serve(run);
  pthread_join(thread, nullptr);
  return true;
}
#endif

}  // namespace

bool run_deeply(FunctionRef work, int limit, std::size_t stack_bytes) {
  Run run(work, limit);
  if (!start_and_serve(run, stack_bytes)) return false;
  if (run.failure) std::rethrow_exception(run.failure);
  return true;
}

void on_calling_thread(FunctionRef call) {
  Run* run = current_run;
  if (run == nullptr) {
    call();
    return;
  }
  run->monitor.lock();
  run->call = &call;
  run->monitor.notify();
  while (run->call != nullptr) run->monitor.wait();
  std::exception_ptr failure = std::move(run->call_failure);
  run->call_failure = nullptr;
  run->monitor.unlock();
  if (failure) std::rethrow_exception(failure);
}

bool on_deep_thread() { return current_run != nullptr; }

#else

bool run_deeply(FunctionRef, int, std::size_t) { return false; }
void on_calling_thread(FunctionRef call) { call(); }
bool on_deep_thread() { return false; }

#endif

}  // namespace kalmo
