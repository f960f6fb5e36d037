/*
 * Sorts words into keyword classes by searching two constant lists; the words allowed in paths are
 * compared directly.
 */
#include "syntax/keywords.h"

#include <cstddef>

#include "tokens/inline_once.h"

namespace kalmo::syntax {

namespace keyword_lists {

constexpr Str kStrict[] = {
    "_",     "as",   "async",  "await",  "break", "const",  "continue", "crate",
    "dyn",   "else", "enum",   "extern", "false", "fn",     "for",      "if",
    "impl",  "in",   "let",    "loop",   "match", "mod",    "move",     "mut",
    "pub",   "ref",  "return", "self",   "Self",  "static", "struct",   "super",
    "trait", "true", "type",   "unsafe", "use",   "where",  "while",
};

constexpr Str kReserved[] = {
    "abstract", "become", "box",     "do",      "final", "macro", "override",
    "priv",     "typeof", "unsized", "virtual", "yield", "try",
};

// N is deduced from the array, so a word added to a list needs no count updated.
template <size_t N>
KALMO_INLINE_ONCE bool contains(const Str (&words)[N], Str word) {
  for (Str w : words) {
    // Most words that differ differ in length, which needs no call.
    if (w.size() == word.size() && w == word) return true;
  }
  return false;
}

}  // namespace keyword_lists

bool is_strict_keyword(Str word) {
  return keyword_lists::contains(keyword_lists::kStrict, word);
}

bool is_reserved_keyword(Str word) {
  return keyword_lists::contains(keyword_lists::kReserved, word);
}

// `$crate` is in neither list, so is_keyword is false for it; the other four are strict keywords
// as well.
bool is_path_segment_keyword(Str word) {
  return word == "self" || word == "Self" || word == "super" ||
         word == "crate" || word == "$crate";
}

// Contextual words such as `union` are in neither list, so they still count as names.
bool is_keyword(Str word) {
  return is_strict_keyword(word) || is_reserved_keyword(word);
}

}  // namespace kalmo::syntax
