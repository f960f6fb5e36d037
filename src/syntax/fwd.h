#pragma once

// Forward declarations of the syntax nodes that refer to each other across
// families (types contain expressions, expressions contain types, …). A
// node holds another family's node by `Box` or `std::vector` only, so the
// family headers need each other only in one order; `all_nodes.h` completes
// every type at the end of the outermost family header that a file
// includes.

namespace kalmo::syntax {

struct Attribute;
struct Expr;
struct GenericParam;
struct Pat;
struct Type;
struct TypeParamBound;

}  // namespace kalmo::syntax
