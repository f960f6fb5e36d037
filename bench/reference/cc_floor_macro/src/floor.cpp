// The whole C++ side: one function behind the C ABI.
extern "C" int cc_floor_answer() { return 42; }
