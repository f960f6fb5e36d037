#pragma once

// Function signatures: `const async unsafe extern "C" fn name<T>(params)
// -> R where …`, without the body. The signature is a node where the
// macros read it (its qualifiers, name, parameters and return type); its
// generics, parameter types and where clause are recognised and kept as
// the trees they were read from.

#include <type_traits>

#include "builder/result.h"
#include "builder/token_builder.h"
#include "syntax/cursor.h"
#include "syntax/token_range.h"
#include "tokens/arena_list.h"
#include "tokens/optional.h"
#include "tokens/vec.h"

namespace kalmo::syntax {

// One parameter, as read (attributes included):
//   Receiver  `self`, `mut self`, `&self`, `&'a mut self`,
//             `&pin mut self`, `self: Box<Self>`, `mut self: T`
//   Typed     `pattern: Type`
//   Variadic  a C variadic `...` or `args: ...` (the compiler, not the
//             parser, insists that it comes last)
struct FnArg {
  enum class Kind { Receiver, Typed, Variadic };
  Kind kind = Kind::Typed;
  TokenRange tokens;

  bool is_receiver() const { return kind == Kind::Receiver; }
  void to_tokens(TokenBuilder& out) const { tokens.to_tokens(out); }
};

// Trivially copyable, like the tokens it points to.
struct Signature {
  Signature();

  // `default` or `final`, in impls and traits.
  Optional<TokenTree> defaultness;
  Optional<TokenTree> constness;
  // Cleared by the entry-point expansion, which turns the body into an
  // `async` block.
  Optional<TokenTree> asyncness;
  // `gen`, alone or after `async`.
  Optional<TokenTree> gen_token;
  // `unsafe` or `safe`.
  Optional<TokenTree> safety;
  // `extern` and any ABI string; empty when there is none.
  TokenRange abi;
  TokenTree fn_token;
  TokenTree ident;
  // `<…>`; empty when there is none.
  TokenRange generics;
  // The parameter group prints as read; `inputs` are its parameters.
  TokenTree paren;
  ArenaList<FnArg> inputs;
  // `-> Type`; empty when there is none.
  TokenRange output;
  // `where …`; empty when there is none.
  TokenRange where_clause;

  // Every parameter, a receiver and a variadic included.
  size_t param_count() const { return inputs.size(); }
  // The type after `->`; empty when there is none.
  TokenRange output_type() const { return output.drop_front(2); }
  void to_tokens(TokenBuilder& out) const;
};
static_assert(std::is_trivially_copyable_v<Signature>);

// From the first qualifier to the end of the where clause; the cursor then
// stands on the body (or `;`).
Result<Signature> parse_signature(Cursor& c);
// The contents of a parameter group.
Result<ArenaList<FnArg>> parse_fn_args(Cursor& c);

}  // namespace kalmo::syntax
