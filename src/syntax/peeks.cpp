/*
 * Lookahead by offset that leaves the cursor in place; the lifetime peeks build on one another,
 * and their tree count lets callers step past either form.
 */
#include "syntax/peeks.h"

#include "syntax/invisible_groups.h"

namespace kalmo::syntax {

bool peek_lifetime_fragment(const Cursor& c, size_t ahead) {
  const TokenStream* contents = fragment_contents(c.peek(ahead));
  // The size test rejects a group holding anything beyond the lifetime.
  return contents != nullptr && contents->size() == 2 &&
         Cursor(*contents).peek_lifetime();
}

bool peek_single_colon(const Cursor& c, size_t ahead) {
  return c.peek_punct(':', ahead) && !c.peek_op("::", ahead);
}

size_t lifetime_trees(const Cursor& c, size_t ahead) {
  if (c.peek_lifetime(ahead)) return 2;
  // With `&$l self`, `receiver_length` goes from offset 1 to 2; with `&'a self`, from 1 to 3.
  return c.peek_group(Delimiter::None, ahead) &&
                 peek_lifetime_fragment(c, ahead)
             ? 1
             : 0;
}

bool peek_any_lifetime(const Cursor& c, size_t ahead) {
  return lifetime_trees(c, ahead) > 0;
}

bool peek_pin(const Cursor& c, size_t ahead) {
  return c.peek_keyword("pin", ahead) && (c.peek_keyword("mut", ahead + 1) ||
                                          c.peek_keyword("const", ahead + 1));
}

bool peek_single_eq(const Cursor& c, size_t ahead) {
  // `==` and `=>` also begin with `=`, so the first test alone would accept them.
  return c.peek_punct('=', ahead) && !c.peek_op("==", ahead) &&
         !c.peek_op("=>", ahead);
}

}  // namespace kalmo::syntax
