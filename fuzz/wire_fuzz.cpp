// The bridge decoder and the C ABI on arbitrary bytes: the first byte picks
// the macro, the rest splits into the argument level, the item level and
// the levels that a fuzzed loader serves for groups (or refuses). The answer
// must be a status the Rust crate knows, with a payload that decodes, and
// an output may refer only to trees the compiler sent.

#include <set>

#include "fuzz_support.h"

namespace {

struct FuzzedCompiler {
  FuzzedCompiler(const uint8_t* d, size_t n) : data(d), size(n) {}
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  std::set<uint32_t> ids;  // every id in a buffer the compiler handed over
  int loads = 0;

  // The next piece of the input: a u16 length, then that many bytes.
  kalmo::Vec<uint8_t> take() {
    if (size - pos < 2) return {};
    size_t len = data[pos] | (size_t{data[pos + 1]} << 8);
    pos += 2;
    len = std::min(len, size - pos);
    kalmo::Vec<uint8_t> piece(data + pos, data + pos + len);
    pos += len;
    return piece;
  }

  void note_ids(const kalmo::Vec<uint8_t>& level) {
    kalmo::Vec<kalmo::TokenTree> trees;
    const char* error = nullptr;
    if (kalmo::wire::decode_level(level.data(), level.size(), nullptr, trees,
                                  error)) {
      for (const auto& t : trees) ids.insert(t.origin());
    }
  }

  kalmo::Vec<uint8_t> scratch;
  static int32_t load(void* context, uint32_t, uint32_t head, uint32_t,
                      const uint8_t** out, size_t* out_size) {
    auto* self = static_cast<FuzzedCompiler*>(context);
    if (++self->loads > 64 || self->pos >= self->size) return -1;
    self->scratch = self->take();
    // An answer for the ends of a level starts with the level's size.
    if (head == KALMO_WHOLE_LEVEL) {
      self->note_ids(self->scratch);
    } else if (self->scratch.size() >= 4) {
      self->note_ids(
          kalmo::Vec<uint8_t>(self->scratch.begin() + 4, self->scratch.end()));
    }
    *out = self->scratch.data();
    *out_size = self->scratch.size();
    return 0;
  }
};

// Every reference and span of a well-formed output, or false.
bool output_ids(const kalmo::Vec<uint8_t>& bytes, std::vector<uint32_t>& refs,
                std::vector<uint32_t>& spans) {
  kalmo::wire::OutputReader reader(bytes);
  kalmo::wire::OutputEntry entry;
  std::string error;
  while (reader.next(entry, error)) {
    if (entry.tag == kalmo::wire::Tag::Reference) {
      refs.push_back(entry.id);
    } else if (entry.tag != kalmo::wire::Tag::Level) {
      spans.push_back(entry.id);
    }
  }
  return error.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalmo::ArenaScope arena;  // the trees of one input
  using namespace kalmo;
  if (size < 1) return 0;
  uint32_t macro = data[0] % 9;  // 8 is no macro at all
  FuzzedCompiler compiler(data + 1, size - 1);
  kalmo::Vec<uint8_t> args = compiler.take();
  kalmo::Vec<uint8_t> input = compiler.take();
  compiler.note_ids(args);
  compiler.note_ids(input);

  // The decoder alone, with the lazy groups of the item read through.
  {
    kalmo::Vec<TokenTree> trees;
    const char* error = nullptr;
    if (!wire::decode_level(input.data(), input.size(), nullptr, trees,
                            error)) {
      KALMO_FUZZ_CHECK(error != nullptr && *error != '\0',
                       "decode error without a message");
    }
  }

  KalmoBuffer out{nullptr, 0};
  int32_t status =
      kalmo_macros_expand(macro, args.data(), args.size(), input.data(),
                          input.size(), &compiler, &FuzzedCompiler::load, &out);
  kalmo::Vec<uint8_t> bytes;
  if (out.data) bytes.assign(out.data, out.data + out.size);
  kalmo_macros_free(out);
  std::string text(bytes.begin(), bytes.end());
  switch (status) {
    case KALMO_STATUS_TOKENS: {
      std::vector<uint32_t> refs, spans;
      KALMO_FUZZ_CHECK(output_ids(bytes, refs, spans), "malformed output");
      for (uint32_t id : refs) {
        KALMO_FUZZ_CHECK(compiler.ids.count(id),
                         "the output refers to a tree never sent");
      }
      for (uint32_t id : spans) {
        KALMO_FUZZ_CHECK(id == 0 || compiler.ids.count(id),
                         "the output borrows the span of a tree never sent");
      }
      break;
    }
    case KALMO_STATUS_ABORT:
      KALMO_FUZZ_CHECK(macro == 6, "an abort from a macro that never aborts");
      KALMO_FUZZ_CHECK(!text.empty(), "abort without a message");
      break;
    case KALMO_STATUS_INTERNAL_ERROR:
      KALMO_FUZZ_CHECK(text.rfind("kalmo_macros: internal error: ", 0) == 0,
                       "internal error without its prefix");
      break;
    case KALMO_STATUS_OUT_OF_MEMORY:
      KALMO_FUZZ_CHECK(bytes.empty(), "out of memory with a payload");
      break;
    default:
      fuzz::fail("unknown status");
  }
  return 0;
}
