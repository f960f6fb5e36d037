#pragma once

// Visibility: `pub`, `pub(crate)`, `pub(self)`, `pub(super)`,
// `pub(in path)`, or nothing.

#include <type_traits>

#include "builder/result.h"
#include "builder/token_builder.h"
#include "syntax/cursor.h"
#include "syntax/path.h"
#include "tokens/optional.h"

namespace kalmo::syntax {

// Trivially copyable, like the tokens it points to.
struct Visibility {
  enum class Kind {
    Inherited,   // nothing written
    Public,      // `pub`
    Restricted,  // `pub(crate)`, `pub(self)`, `pub(super)`, `pub(in a::b)`
  };
  Kind kind = Kind::Inherited;
  Optional<TokenTree> pub_token;
  // Restricted: the parenthesised group as read, and its parsed contents.
  Optional<TokenTree> group;
  Optional<TokenTree> in_token;
  Optional<Path> path;
  // A `$vis:vis` substitution: the invisible group it came in (empty for
  // an empty visibility). The fields above are its contents; the group
  // prints in their place.
  Optional<TokenTree> invisible_group;

  void to_tokens(TokenBuilder& out) const;
};
static_assert(std::is_trivially_copyable_v<Visibility>);

// Never fails on input without `pub`: that is an inherited visibility. A
// `pub` followed by a group that is not a restriction is `pub` alone, and
// the group is left unread. An invisible group whose contents are a whole
// visibility (or nothing) is read as one; any other invisible group is
// left unread.
Result<Visibility> parse_visibility(Cursor& c);

}  // namespace kalmo::syntax
