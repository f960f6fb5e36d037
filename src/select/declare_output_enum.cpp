#include "select/declare_output_enum.h"

#include "builder/token_builder.h"
#include "tokens/inline_once.h"
#include "tokens/str.h"
#include "tokens/text.h"

namespace kalmo::select {

namespace {

KALMO_INLINE_ONCE const char* mask_type(size_t branches) {
  if (branches <= 8) return "u8";
  if (branches <= 16) return "u16";
  if (branches <= 32) return "u32";
  return "u64";
}

// A stream of one identifier, at call_site.
TokenStream single_ident(Str text) {
  TokenBuilder out;
  out.ident(text);
  return std::move(out).build();
}

// The most branches a `select!` takes.
constexpr size_t kMostBranches = 64;

}  // namespace

Expansion declare_output_enum(TokenStream input) {
  if (input.empty() || !input[0].is_group()) {
    return Expansion::abort("unexpected macro input");
  }
  const size_t branches = input[0].stream().size();
  if (branches > kMostBranches) {
    return Expansion::abort("up to 64 branches supported");
  }

  Str variants[kMostBranches];
  for (size_t i = 0; i < branches; ++i) {
    Text name;
    name += '_';
    name.append_decimal(i);
    variants[i] = name.view();
  }

  // Groups are filled by builders of their own rather than by callbacks,
  // each of which the compiler would generate a builder function for.
  const TokenStream super_path = single_ident("super");
  TokenBuilder out;
  // pub(super) enum Out<_0, _1, ...> { _0(_0), _1(_1), ..., Disabled, }
  out.ident("pub").group(Delimiter::Parenthesis, super_path);
  out.ident("enum").ident("Out").punct('<');
  for (size_t i = 0; i < branches; ++i) {
    if (i > 0) out.punct(',');
    out.ident(variants[i]);
  }
  out.punct('>');
  TokenBuilder body;
  for (size_t i = 0; i < branches; ++i) {
    const Str v = variants[i];
    body.ident(v).group(Delimiter::Parenthesis, single_ident(v)).punct(',');
  }
  body.ident("Disabled").punct(',');
  out.group(Delimiter::Brace, std::move(body).build());
  // pub(super) type Mask = u8;
  out.ident("pub").group(Delimiter::Parenthesis, super_path);
  out.ident("type")
      .ident("Mask")
      .punct('=')
      .ident(mask_type(branches))
      .punct(';');
  return std::move(out).build();
}

}  // namespace kalmo::select
