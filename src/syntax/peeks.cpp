#include "syntax/peeks.h"

#include "syntax/invisible_groups.h"

namespace kalmo::syntax {

bool peek_lifetime_fragment(const Cursor& c, size_t ahead) {
  const TokenStream* contents = fragment_contents(c.peek(ahead));
  return contents != nullptr && contents->size() == 2 &&
         Cursor(*contents).peek_lifetime();
}

}  // namespace kalmo::syntax
