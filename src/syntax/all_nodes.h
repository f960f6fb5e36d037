#pragma once

// Every syntax family, for the files (tests, tools) that use several.

#include "syntax/attr.h"
#include "syntax/expr.h"
#include "syntax/generics.h"
#include "syntax/ident.h"
#include "syntax/lit.h"
#include "syntax/pat.h"
#include "syntax/path.h"
#include "syntax/signature.h"
#include "syntax/ty.h"
#include "syntax/vis.h"
