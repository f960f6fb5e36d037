#pragma once

// Literals: the classification of a literal token by its source text, and
// its decoded value.

#include <cstdint>

#include "builder/result.h"
#include "builder/token_builder.h"
#include "syntax/cursor.h"
#include "tokens/inline_once.h"
#include "tokens/optional.h"
#include "tokens/str.h"
#include "tokens/token_stream.h"

namespace kalmo::syntax {

struct Lit {
  enum class Kind {
    Str,           // "a\n", r#"a"#, "a"suffix
    ByteStr,       // b"a", br"a"
    CStr,          // c"a", cr"a"
    Byte,          // b'a'
    Char,          // 'a'
    Int,           // 42, 0x2A, 1_000u64
    Float,         // 1.5, 1e3, 2.0f32, 1f32
    Bool,          // the identifiers `true` and `false`
    Unclassified,  // a literal token that fits none of the above: `0x`, `1e`
  };

  Kind kind = Kind::Unclassified;
  // The token as read: a literal, or the identifier `true`/`false`.
  TokenTree token = TokenTree::literal("", Span::call_site());

  // Str: the value in UTF-8, escapes resolved (raw strings as written).
  // ByteStr, CStr, Byte: the bytes, escapes resolved (CStr without the
  // terminating NUL). Char: the character in UTF-8.
  // Int: the value in base 10, of any size, without sign, radix prefix,
  // separators or suffix. Float: the text without separators or suffix.
  // Bool: "true" or "false". Unclassified: the token's text. In the token
  // arena, or part of the token's text.
  Str value;
  // The suffix as written (`u8`, `f32`, or any identifier after a string).
  Str suffix;
  // A raw string form: r"…", br"…", cr"…".
  bool raw = false;
  // A numeric literal made by a macro with a leading `-` (`-1i32`): `value`
  // is without the sign.
  bool negative = false;

  KALMO_INLINE_ONCE bool bool_value() const {
    return kind == Kind::Bool && value == "true";
  }
  // Int only: the value when it fits in 64 bits unsigned (and is not
  // negative), else nullopt.
  Optional<uint64_t> int_value_u64() const;

  Span span() const { return token.span(); }
  void to_tokens(TokenBuilder& out) const { out.append(token); }
};

// Classifies a literal token, or the identifier `true`/`false` (Bool). Any
// other tree gives Unclassified.
Lit classify_literal(const TokenTree& tree);

// Helpers of the classification, exposed for tests and other parsers.
// Resolves the escapes of the contents of a quoted literal (between the
// quotes) for the given kind (Str, ByteStr, CStr, Byte, Char); nullopt on
// an invalid escape or a character not allowed in that kind.
Optional<Str> unescape_quoted(Str contents, Lit::Kind kind);
// Converts the digits of `digits` (no prefix, no separators) in base
// `radix` (2, 8, 10 or 16) to base-10 digits; "0" for zero.
Str digits_to_base10(Str digits, int radix);

}  // namespace kalmo::syntax
