#pragma once

// What tests ask of syntax nodes and cursors that the macros never ask.

#include "syntax/cursor.h"
#include "syntax/signature.h"
#include "syntax/vis.h"

namespace kalmo::syntax {

// Whether the first parameter is a `self` receiver.
inline bool has_receiver(const Signature& sig) {
  return !sig.inputs.empty() && sig.inputs[0].is_receiver();
}

// Whether the parameter is the `...` of a C-variadic function.
inline bool is_variadic(const FnArg& arg) {
  return arg.kind == FnArg::Kind::Variadic;
}

// Whether no visibility is written (or a `$vis` fragment holds none).
inline bool is_inherited(const Visibility& vis) {
  return vis.kind == Visibility::Kind::Inherited;
}

// A cursor over the contents of the group at `c`'s position.
inline Cursor enter_group(const Cursor& c) {
  const TokenTree* t = c.peek();
  assert(t && t->is_group());
  return Cursor(t->stream(), t->span());
}

}  // namespace kalmo::syntax
