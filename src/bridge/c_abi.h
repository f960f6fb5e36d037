#pragma once

// The C entry points through which the Rust crate calls the core.

#include <cstddef>
#include <cstdint>

extern "C" {

// Asks the compiler side for the contents of the group numbered `origin`.
// With `head` = KALMO_WHOLE_LEVEL: its whole next level in the wire format.
// Otherwise only the first `head` and the last `tail` trees of that level,
// as a u32 holding the number of trees in the whole level followed by a
// level of those trees in order. On success it points `data` and `size` at
// the answer, valid until the next call, and returns 0.
typedef int32_t (*KalmoLoadGroup)(void* context, uint32_t origin, uint32_t head,
                                  uint32_t tail, const uint8_t** data,
                                  size_t* size);

#define KALMO_WHOLE_LEVEL 0xFFFFFFFFu

// Set in `macro_index` by a caller that could not build the output of the
// same call: the answer is then the annotated function alone, expanded as
// for rejected arguments (an attribute macro whose item is a function), or
// nothing, so that the caller's one error is not followed by others.
#define KALMO_FALLBACK 0x80000000u

enum KalmoStatus : int32_t {
  // `out` holds the output stream in the wire format.
  KALMO_STATUS_TOKENS = 0,
  // `out` holds the message of an aborted expansion (UTF-8).
  KALMO_STATUS_ABORT = 1,
  // `out` holds the message of an internal failure (UTF-8).
  KALMO_STATUS_INTERNAL_ERROR = 2,
  // Memory ran out; `out` is empty.
  KALMO_STATUS_OUT_OF_MEMORY = 3,
};

struct KalmoBuffer {
  uint8_t* data;
  size_t size;
};

// Runs macro number `macro_index` of the table on the top levels of its
// argument and input streams. Never throws, whatever the input. The caller
// releases `out` with kalmo_macros_free.
int32_t kalmo_macros_expand(uint32_t macro_index, const uint8_t* args,
                            size_t args_size, const uint8_t* input,
                            size_t input_size, void* context,
                            KalmoLoadGroup load_group, KalmoBuffer* out);

void kalmo_macros_free(KalmoBuffer buffer);
}
