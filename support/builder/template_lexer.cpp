/*
 * Turns a template into a flat list of tokens in one pass, each a kind, a byte, and a start and
 * length into the text. Anything outside the plain style makes the pass give up instead of
 * guessing. `mark_words` and `hole_repeats` then work on that list, and `quote` joins the lexing
 * and the count for a template lexed at run time.
 */
#include "support/builder/template_lexer.h"

#include <cstdint>

#include "bridge/token_check.h"
#include "tokens/lexical.h"
#include "tokens/unicode_xid.h"

namespace kalmo {

namespace {

inline bool starts_comment(Str text, size_t i) {
  return text[i] == '/' && i + 1 < text.size() &&
         (text[i + 1] == '/' || text[i + 1] == '*');
}

// The classes of template characters, looked up in one table.
enum CharClass : uint8_t {
  kOther = 0,
  kSpace = 1,
  kIdentStart = 2,  // an ASCII letter or `_`
  kDigit = 4,
  kPunct = 8,
  kIdentContinue = kIdentStart | kDigit,
};

// Built at compile time; a byte that no test matches stays `kOther`, which `has_class` finds in no
// class.
struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      const auto ch = static_cast<unsigned char>(c);
      if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') of[c] = kSpace;
      if (is_ascii_ident_start(ch)) of[c] = kIdentStart;
      if (ch >= '0' && ch <= '9') of[c] = kDigit;
      if (is_punct_char(ch)) of[c] = kPunct;
    }
  }
};

constexpr CharClasses kCharClasses;

// The parameter is unsigned because a plain `char` may be negative and would index before the
// table.
[[gnu::always_inline]] inline bool has_class(unsigned char c, uint8_t classes) {
  return (kCharClasses.of[c] & classes) != 0;
}

}  // namespace

bool lex_template(Str t, Vec<QuoteToken>& tokens) {
  const size_t n = t.size();
  tokens.clear();
  // A token keeps its start in 32 bits and its length in 16, hence this check and the `UINT16_MAX`
  // ones below.
  if (n > UINT32_MAX) return false;
  tokens.reserve(n / 4 + 8);
  // The delimiters still open, innermost last.
  Vec<char> open;
  auto add = [&tokens](uint8_t kind, uint8_t byte, size_t start,
                       size_t length) {
    tokens.push_back({kind, byte, static_cast<uint16_t>(length),
                      static_cast<uint32_t>(start)});
  };
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const uint8_t kind = kCharClasses.of[c];
    if (kind == kSpace) {
      ++i;
      continue;
    }
    if ((kind & kIdentContinue) != 0) {
      // Words and numbers run over the same characters and the first one decides the kind, so
      // `10u8` is one literal. A number before a `.` is refused even in `1..2`.
      size_t end = i + 1;
      while (end < n && has_class(t[end], kIdentContinue)) ++end;
      // `r#x`, `b"…"`, `c'…'`, `1.5` and the like are the lexer's.
      const bool number = kind == kDigit;
      if (end < n && (t[end] == '"' || t[end] == '#' || t[end] == '\'' ||
                      (number && t[end] == '.'))) {
        return false;
      }
      if (end - i > UINT16_MAX) return false;
      add(number ? QuoteToken::kLiteral : QuoteToken::kIdent, 0, i, end - i);
      i = end;
      continue;
    }
    if (c == '"') {
      size_t end = i + 1;
      while (end < n && t[end] != '"') {
        // With no backslash let in, the next quote surely ends the string.
        if (t[end] == '\\' || static_cast<unsigned char>(t[end]) >= 0x80) {
          return false;
        }
        ++end;
      }
      if (end >= n) return false;
      ++end;
      // A word right after the quote would be a literal suffix, as in `"a"b`.
      if (end < n && has_class(t[end], kIdentContinue)) return false;
      if (end - i > UINT16_MAX) return false;
      add(QuoteToken::kLiteral, 0, i, end - i);
      i = end;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      if (open.size() == kMaxTemplateDepth) return false;
      // Keeps the closer that is expected, so that a close needs one comparison: in `(]` the top
      // is `)` and the template is refused.
      open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
      add(QuoteToken::kOpen, c, i, 1);
      ++i;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      if (open.empty() || open.back() != static_cast<char>(c)) return false;
      open.pop_back();
      add(QuoteToken::kClose, c, i, 1);
      ++i;
      continue;
    }
    if (c == '$' && i + 1 < n && has_class(t[i + 1], kIdentStart)) {
      size_t end = i + 2;
      while (end < n && has_class(t[end], kIdentContinue)) ++end;
      if (end - i > UINT16_MAX) return false;
      // The token covers the name without its `$`: for `$ab` at 4, `end` is 7, the start 5 and the
      // length 2.
      add(QuoteToken::kHole, 0, i + 1, end - i - 1);
      i = end;
      continue;
    }
    if (kind == kPunct && !starts_comment(t, i)) {
      // In `+= x` the `+` is joint and the `=` alone, since a space follows it.
      const bool joint =
          i + 1 < n && has_class(t[i + 1], kPunct) && !starts_comment(t, i + 1);
      add(joint ? QuoteToken::kPunctJoint : QuoteToken::kPunctAlone, c, i, 1);
      ++i;
      continue;
    }
    // The start of a comment ends up here, as does a byte of no class.
    return false;
  }
  return open.empty();
}

// Numbers start at 1: with an empty list, `let x = x` gives `let` 1 and both `x` 2. On failure the
// words and numbers set so far stay.
bool mark_words(Str t, Vec<QuoteToken>& tokens, Vec<Str>& words) {
  for (QuoteToken& token : tokens) {
    const Str word(t.data() + token.start, token.length);
    if (token.kind == QuoteToken::kLiteral) {
      token.byte = wire::is_plain_string(word);
      continue;
    }
    if (token.kind != QuoteToken::kIdent) continue;
    size_t place = 0;
    while (place < words.size() && words[place] != word) ++place;
    if (place == words.size()) {
      // The 255th word gets number 255, the largest a byte holds, so a further new one is refused.
      if (words.size() == UINT8_MAX) return false;
      words.push_back(word);
    }
    token.byte = static_cast<uint8_t>(place + 1);
  }
  return true;
}

// Compares each hole with all of them, itself included: `$a $b $a` gives 2, and a template without
// holes 0.
size_t hole_repeats(Str t, const Vec<QuoteToken>& tokens) {
  size_t most = 0;
  for (const QuoteToken& hole : tokens) {
    if (hole.kind != QuoteToken::kHole) continue;
    const Str name(t.data() + hole.start, hole.length);
    size_t uses = 0;
    for (const QuoteToken& other : tokens) {
      uses += other.kind == QuoteToken::kHole &&
              Str(t.data() + other.start, other.length) == name;
    }
    if (uses > most) most = uses;
  }
  return most;
}

TokenStream quote(Span span, Str rust_template,
                  std::initializer_list<QuoteArg> args) {
  Vec<QuoteToken> tokens;
  if (!lex_template(rust_template, tokens)) {
    return quote_template_bug(span, rust_template,
                              "is not in the plain form of generated code");
  }
  // `mark_words` is not run here, so the identifiers keep the byte 0 that the lexer gave them.
  return quote(span,
               {rust_template, tokens.data(), tokens.size(),
                hole_repeats(rust_template, tokens)},
               args);
}

}  // namespace kalmo
