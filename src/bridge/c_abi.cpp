#include "bridge/c_abi.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "bridge/wire_format.h"
#include "lib/deep_nesting.h"
#include "lib/macro_table.h"
#include "tokens/token_arena.h"
#include "tokens/vec.h"

namespace kalmo {
namespace {

// A fault of the compiler-side data: reported, never acted upon.
class BridgeFault : public std::exception {
 public:
  explicit BridgeFault(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;
};

class CompilerTreeSource : public LazyTreeSource {
 public:
  CompilerTreeSource(void* context, KalmoLoadGroup load)
      : context_(context), load_(load) {}

  Vec<TokenTree> load_children(uint32_t origin) override {
    const uint8_t* data = nullptr;
    size_t size = 0;
    request(origin, KALMO_WHOLE_LEVEL, 0, data, size);
    return decode(data, size);
  }

  StreamEnds load_ends(uint32_t origin, size_t head, size_t tail) override {
    // Windows this large are whole levels in practice; asking for the
    // whole level keeps the count below the sentinel.
    if (head >= KALMO_WHOLE_LEVEL || tail >= KALMO_WHOLE_LEVEL ||
        head + tail >= KALMO_WHOLE_LEVEL) {
      return LazyTreeSource::load_ends(origin, head, tail);
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    request(origin, static_cast<uint32_t>(head), static_cast<uint32_t>(tail),
            data, size);
    StreamEnds ends;
    const char* error = nullptr;
    if (!wire::decode_ends(data, size, head, tail, this, ends, error)) {
      throw BridgeFault(error);
    }
    return ends;
  }

  Vec<TokenTree> decode(const uint8_t* data, size_t size) {
    Vec<TokenTree> trees;
    const char* error = nullptr;
    if (size == 0) return trees;
    if (!wire::decode_level(data, size, this, trees, error)) {
      throw BridgeFault(error);
    }
    return trees;
  }

 private:
  void request(uint32_t origin, uint32_t head, uint32_t tail,
               const uint8_t*& data, size_t& size) {
    // The compiler answers only on the thread that called the macro; a
    // deep expansion runs on a thread of its own and asks through it.
    int status = -1;
    if (load_ != nullptr) {
      on_calling_thread(
          [&] { status = load_(context_, origin, head, tail, &data, &size); });
    }
    if (status != 0 || (data == nullptr && size != 0)) {
      throw BridgeFault("the compiler did not supply the contents of a group");
    }
  }

  void* context_;
  KalmoLoadGroup load_;
};

// The expansion asked for with KALMO_FALLBACK: the attribute macros with
// the configuration that rejected arguments get (a current-thread runtime
// without options, which `flavor = "current_thread"` also gives), the
// others nothing.
Expansion fallback_expansion(MacroId id, TokenStream input) {
  switch (id) {
    case MacroId::Main:
    case MacroId::MainRt:
    case MacroId::Test:
    case MacroId::TestRt: {
      Span site = Span::call_site();
      TokenStream args(
          Vec<TokenTree>{TokenTree::ident("flavor", site),
                         TokenTree::punct('=', Spacing::Alone, site),
                         TokenTree::literal("\"current_thread\"", site)});
      return expand_macro(id, std::move(args), std::move(input));
    }
    default:
      return TokenStream();
  }
}

// Fills `out` with `first` followed by `second`.
bool fill(KalmoBuffer* out, const void* first, size_t first_size,
          const void* second = nullptr, size_t second_size = 0) {
  const size_t size = first_size + second_size;
  out->data = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  out->size = 0;
  if (out->data == nullptr) return false;
  if (first_size != 0) std::memcpy(out->data, first, first_size);
  if (second_size != 0)
    std::memcpy(out->data + first_size, second, second_size);
  out->size = size;
  return true;
}

int32_t message(KalmoBuffer* out, int32_t status, Str text) {
  return fill(out, text.data(), text.size()) ? status
                                             : KALMO_STATUS_OUT_OF_MEMORY;
}

// Builds the message with no allocation but the buffer's own.
int32_t internal_error(KalmoBuffer* out, const char* what) noexcept {
  static constexpr Str kPrefix = "kalmo_macros: internal error: ";
  return fill(out, kPrefix.data(), kPrefix.size(), what, std::strlen(what))
             ? KALMO_STATUS_INTERNAL_ERROR
             : KALMO_STATUS_OUT_OF_MEMORY;
}

}  // namespace
}  // namespace kalmo

extern "C" int32_t kalmo_macros_expand(uint32_t macro_index,
                                       const uint8_t* args, size_t args_size,
                                       const uint8_t* input, size_t input_size,
                                       void* context, KalmoLoadGroup load_group,
                                       KalmoBuffer* out) {
  using namespace kalmo;
  if (out == nullptr) return KALMO_STATUS_INTERNAL_ERROR;
  out->data = nullptr;
  out->size = 0;
  const bool fallback = (macro_index & KALMO_FALLBACK) != 0;
  macro_index &= ~KALMO_FALLBACK;
  try {
    if (macro_index >= kMacroCount) {
      return internal_error(out, "unknown macro number");
    }
    if ((args == nullptr && args_size != 0) ||
        (input == nullptr && input_size != 0)) {
      return internal_error(out, "missing token buffer");
    }
    Vec<uint8_t> encoded;
    {
      // Every stream that reads through the source dies in this scope, and
      // with the arena every tree of this call.
      ArenaScope arena;
      CompilerTreeSource source(context, load_group);
      TokenStream arg_stream(source.decode(args, args_size));
      TokenStream input_stream(source.decode(input, input_size));
      MacroId id = kMacroTable[macro_index].id;
      Expansion result = fallback
                             ? fallback_expansion(id, std::move(input_stream))
                             : expand_macro(id, std::move(arg_stream),
                                            std::move(input_stream));
      if (result.aborted()) {
        return message(out, KALMO_STATUS_ABORT, result.abort_message());
      }
      encoded = wire::encode_output(result.tokens());
    }
    if (!fill(out, encoded.data(), encoded.size())) {
      return KALMO_STATUS_OUT_OF_MEMORY;
    }
    return KALMO_STATUS_TOKENS;
  } catch (const std::bad_alloc&) {
    std::free(out->data);
    out->data = nullptr;
    out->size = 0;
    return KALMO_STATUS_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    return internal_error(out, e.what());
  } catch (...) {
    return internal_error(out, "unknown exception");
  }
}

extern "C" void kalmo_macros_free(KalmoBuffer buffer) {
  std::free(buffer.data);
}
