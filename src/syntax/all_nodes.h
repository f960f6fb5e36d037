#pragma once

// Every syntax family, in dependency order. Included at the end of the
// outermost family header, so that the types each family only
// forward-declares are complete in every file that uses them.

#include "syntax/attr.h"
#include "syntax/generics.h"
#include "syntax/path.h"
#include "syntax/ty.h"
#include "syntax/vis.h"
#if __has_include("syntax/expr.h")
#include "syntax/expr.h"
#endif
#if __has_include("syntax/pat.h")
#include "syntax/pat.h"
#endif
#include "syntax/signature.h"
