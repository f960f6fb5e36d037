#include "syntax/depth_guard.h"

namespace kalmo::syntax {

MacroError DepthGuard::error(const Cursor& at) {
  return at.error("nesting is too deep");
}

}  // namespace kalmo::syntax
