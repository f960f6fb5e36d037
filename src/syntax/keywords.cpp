#include "syntax/keywords.h"

#include <array>

namespace kalmo::syntax {

namespace {

constexpr std::array<std::string_view, 39> kStrict = {
    "_",     "as",   "async",  "await",  "break", "const",  "continue", "crate",
    "dyn",   "else", "enum",   "extern", "false", "fn",     "for",      "if",
    "impl",  "in",   "let",    "loop",   "match", "mod",    "move",     "mut",
    "pub",   "ref",  "return", "self",   "Self",  "static", "struct",   "super",
    "trait", "true", "type",   "unsafe", "use",   "where",  "while",
};

constexpr std::array<std::string_view, 13> kReserved = {
    "abstract", "become", "box",     "do",      "final", "macro", "override",
    "priv",     "typeof", "unsized", "virtual", "yield", "try",
};

template <size_t N>
bool contains(const std::array<std::string_view, N>& words,
              std::string_view word) {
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
