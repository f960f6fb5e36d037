#pragma once

#ifndef KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_BUSY
#define KALMO_SYNTAX_OWNER_SIGNATURE
#endif

// Function signatures: `const async unsafe extern "C" fn name<T>(params)
// -> R where …`, without the body.

#include <optional>
#include <vector>

#include "builder/token_builder.h"
#include "syntax/attr.h"
#include "syntax/box.h"
#include "syntax/cursor.h"
#include "syntax/fwd.h"
#include "syntax/generics.h"
#include "syntax/one_of.h"
#include "syntax/path.h"
#include "syntax/punctuated.h"
#include "syntax/ty.h"
#include "tokens/result.h"

namespace kalmo::syntax {

// `self`, `mut self`, `&self`, `&'a mut self`, `self: Box<Self>`,
// `mut self: T`.
struct Receiver {
  std::vector<Attribute> attrs;
  std::optional<TokenTree> and_token;
  std::optional<Lifetime> lifetime;
  // `&pin mut self`, `&pin const self`: `pin`, and `mut` or `const`.
  std::optional<TokenTree> pin_token;
  std::optional<TokenTree> mut_token;
  TokenTree self_token;
  std::optional<TokenTree> colon;
  std::optional<Box<Type>> ty;

  void to_tokens(TokenBuilder& out) const;
};

// `pattern: Type`.
struct TypedArg {
  std::vector<Attribute> attrs;
  Box<Pat> pat;
  TokenTree colon;
  Box<Type> ty;

  void to_tokens(TokenBuilder& out) const;
};

// A C variadic `...` or `args: ...` (the compiler, not the parser, insists
// that it comes last).
struct Variadic {
  std::vector<Attribute> attrs;
  std::optional<Box<Pat>> pat;
  std::optional<TokenTree> colon;
  OpToken dots;

  void to_tokens(TokenBuilder& out) const;
};

struct FnArg {
  using Node = OneOf<Receiver, TypedArg, Variadic>;

  template <typename T>
  requires Node::is_alternative<T> FnArg(T node)
      : node(std::move(node)) {}  // NOLINT: any alternative
  FnArg(FnArg&&) noexcept;
  FnArg(const FnArg&);
  FnArg& operator=(FnArg&&) noexcept;
  FnArg& operator=(const FnArg&) = delete;
  ~FnArg();

  Node node;

  bool is_receiver() const { return node.get_if<Receiver>() != nullptr; }
  bool is_variadic() const { return node.get_if<Variadic>() != nullptr; }
  void to_tokens(TokenBuilder& out) const;
};

struct Signature {
  // `default` or `final`, in impls and traits.
  std::optional<TokenTree> defaultness;
  std::optional<TokenTree> constness;
  // Cleared by the entry-point expansion, which turns the body into an
  // `async` block.
  std::optional<TokenTree> asyncness;
  // `gen`, alone or after `async`.
  std::optional<TokenTree> gen_token;
  // `unsafe` or `safe`.
  std::optional<TokenTree> safety;
  std::optional<Abi> abi;
  TokenTree fn_token;
  TokenTree ident;
  Generics generics;
  // The parameter group prints as read; `inputs` are its contents.
  TokenTree paren;
  Punctuated<FnArg> inputs;
  std::optional<ReturnType> output;
  std::optional<WhereClause> where_clause;

  // Every parameter, a receiver and a variadic included.
  size_t param_count() const { return inputs.size(); }
  bool has_receiver() const {
    return !inputs.empty() && inputs[0].is_receiver();
  }
  void to_tokens(TokenBuilder& out) const;
};

// From the first qualifier to the end of the where clause; the cursor then
// stands on the body (or `;`).
Result<Signature> parse_signature(Cursor& c);
// The contents of a parameter group.
Result<Punctuated<FnArg>> parse_fn_args(Cursor& c);

}  // namespace kalmo::syntax

#ifdef KALMO_SYNTAX_OWNER_SIGNATURE
#undef KALMO_SYNTAX_OWNER_SIGNATURE
#undef KALMO_SYNTAX_BUSY
#include "syntax/all_nodes.h"
#endif
