#include "syntax/keywords.h"

#include <cstddef>

namespace kalmo::syntax {

namespace {

constexpr std::string_view kStrict[] = {
    "_",     "as",   "async",  "await",  "break", "const",  "continue", "crate",
    "dyn",   "else", "enum",   "extern", "false", "fn",     "for",      "if",
    "impl",  "in",   "let",    "loop",   "match", "mod",    "move",     "mut",
    "pub",   "ref",  "return", "self",   "Self",  "static", "struct",   "super",
    "trait", "true", "type",   "unsafe", "use",   "where",  "while",
};

constexpr std::string_view kReserved[] = {
    "abstract", "become", "box",     "do",      "final", "macro", "override",
    "priv",     "typeof", "unsized", "virtual", "yield", "try",
};

template <size_t N>
bool contains(const std::string_view (&words)[N], std::string_view word) {
  for (std::string_view w : words) {
    if (w == word) return true;
  }
  return false;
}

}  // namespace

bool is_strict_keyword(std::string_view word) {
  return contains(kStrict, word);
}

bool is_reserved_keyword(std::string_view word) {
  return contains(kReserved, word);
}

bool is_path_segment_keyword(std::string_view word) {
  return word == "self" || word == "Self" || word == "super" ||
         word == "crate" || word == "$crate";
}

}  // namespace kalmo::syntax
