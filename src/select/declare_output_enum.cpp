/*
 * Measures the first group of the input and generates an enum and a mask alias from that count
 * alone; what the group's trees are does not matter. The names `_0`, `_1`, … are made once, and
 * each serves as type parameter, variant and payload type.
 */
#include "select/declare_output_enum.h"

#include "builder/token_builder.h"
#include "tokens/str.h"
#include "tokens/text.h"
#include "tokens/vec.h"

namespace kalmo::select {

namespace {

// The bounds are inclusive: 8 branches fit `u8`, 9 need `u16`. The final case relies on the caller
// having refused more than 64.
const char* mask_type(size_t branches) {
  if (branches <= 8) return "u8";
  if (branches <= 16) return "u16";
  if (branches <= 32) return "u32";
  return "u64";
}

}  // namespace

Expansion declare_output_enum(TokenStream input) {
  if (input.empty() || !input[0].is_group()) {
    return Expansion::abort("unexpected macro input");
  }
  // An empty group counts 0 branches and still expands, to `Out<>` with `Disabled` alone and a
  // `u8` mask.
  const size_t branches = input[0].stream().size();
  if (branches > 64) return Expansion::abort("up to 64 branches supported");

  Vec<Str> variants;
  variants.reserve(branches);
  for (size_t i = 0; i < branches; ++i) {
    Text name;
    name += '_';
    name.append_decimal(i);
    variants.push_back(name.view());
  }

  TokenBuilder out;
  // pub(super) enum Out<_0, _1, ...> { _0(_0), _1(_1), ..., Disabled, }
  out.ident("pub").paren([](TokenBuilder& b) { b.ident("super"); });
  out.ident("enum").ident("Out").punct('<');
  for (size_t i = 0; i < branches; ++i) {
    if (i > 0) out.punct(',');
    out.ident(variants[i]);
  }
  out.punct('>');
  out.brace([&](TokenBuilder& b) {
    for (Str v : variants) {
      b.ident(v).paren([&](TokenBuilder& inner) { inner.ident(v); }).punct(',');
    }
    b.ident("Disabled").punct(',');
  });
  // pub(super) type Mask = u8;
  out.ident("pub").paren([](TokenBuilder& b) { b.ident("super"); });
  out.ident("type")
      .ident("Mask")
      .punct('=')
      .ident(mask_type(branches))
      .punct(';');
  return std::move(out).build();
}

}  // namespace kalmo::select
