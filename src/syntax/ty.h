#pragma once

// Types: every form rustc's parser accepts in a type position, except the
// bare trait objects of the 2015 edition. Nothing reads a type's parts, so
// types are recognised: the grammar steps over one and fails with rustc's
// message where it is not one, and the parse functions keep the range of
// trees it took.

#include "builder/result.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "syntax/token_range.h"

namespace kalmo::syntax {

// ---- Grammar ---------------------------------------------------------------

// A full type: `impl A + B`, `dyn A + B` take every bound. `impl` and
// `dyn` without bounds are read too (the compiler rejects them after
// parsing). `path` (when given) learns the shape of a path type; it stays
// as it was for any other type.
Status recognize_type(Cursor& c, PathShape* path = nullptr);
// A type where `+` may not follow (after `&`, `*const`, `as`, `->` of
// function pointers and closures): `impl`/`dyn` take a single bound.
Status recognize_type_no_bounds(Cursor& c);
// `extern` and an optional ABI string (the cursor is on `extern`).
Status recognize_abi(Cursor& c);
// `-> Type` when the cursor is on `->`, else nothing. With
// `allow_bounds` false the type is read as by `recognize_type_no_bounds`.
Status recognize_return_type(Cursor& c, bool allow_bounds);

}  // namespace kalmo::syntax
