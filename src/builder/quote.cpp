#include "builder/quote.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "builder/macro_error.h"
#include "tokens/lexical.h"
#include "tokens/text.h"
#include "tokens/unicode_xid.h"
#include "tokens/vec.h"

namespace kalmo {

namespace {

TokenStream template_bug(Span span, Str rust_template, Str problem,
                         Str detail = "") {
  assert(false && "bad quote template");
  return MacroError::at(
             span, concat({"internal error in kalmo_macros: quote template `",
                           rust_template, "` ", problem, detail}))
      .render();
}

const QuoteArg* find_arg(std::initializer_list<QuoteArg> args, Str name) {
  for (const QuoteArg& arg : args) {
    if (arg.name == name) return &arg;
  }
  return nullptr;
}

// The spacing of template punctuation written just before a hole: joint
// only when the hole's first tree is punctuation too.
Spacing spacing_before(const TokenStream& value) {
  return !value.empty() && value[0].is_punct() ? Spacing::Joint
                                               : Spacing::Alone;
}

inline bool starts_comment(Str text, size_t i) {
  return text[i] == '/' && i + 1 < text.size() &&
         (text[i + 1] == '/' || text[i + 1] == '*');
}

// The classes of template characters, looked up in one table: the core is
// built with little inlining, and a table read costs less than a call per
// character.
enum CharClass : uint8_t {
  kOther = 0,
  kSpace = 1,
  kIdentStart = 2,  // an ASCII letter or `_`
  kDigit = 4,
  kPunct = 8,
  kIdentContinue = kIdentStart | kDigit,
};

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

[[gnu::always_inline]] inline bool has_class(unsigned char c, uint8_t classes) {
  return (kCharClasses.of[c] & classes) != 0;
}

enum class Plain { Filled, NotPlain, UnknownHole };

// Fills a template in one pass; its words stay in the template's text.
// Templates are written with only what generated code needs: ASCII identifiers,
// punctuation, groups, `$name` holes, string literals without escapes and
// decimal integers. Anything else (a lifetime, a comment, an escape, a raw or
// prefixed literal, a float, an unbalanced delimiter) gives NotPlain, a bug in
// the template.
Plain quote_plain(Span span, Str t, std::initializer_list<QuoteArg> args,
                  TokenStream& out, Str& unknown) {
  // The trees of all open groups lie in one vector, each group's after its
  // parent's; a closing delimiter moves its group's trees into a vector of
  // exactly their number. One growing vector instead of one per group
  // spares most of the reallocations, which dominate a template's cost.
  struct Open {
    size_t first;  // index of the group's first tree in `trees`
    Delimiter delimiter;
    char close;
  };
  const size_t n = t.size();
  Vec<TokenTree> trees;
  trees.reserve(n / 4 + 8);
  Vec<Open> open;
  // Whether the last tree came from the template as punctuation, which
  // joins a hole's first tree when that is punctuation too.
  bool after_punct = false;
  size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const uint8_t kind = kCharClasses.of[c];
    if (kind == kSpace) {
      ++i;
      continue;
    }
    const bool was_after_punct = after_punct;
    after_punct = false;
    if ((kind & kIdentContinue) != 0) {
      size_t end = i + 1;
      while (end < n && has_class(t[end], kIdentContinue)) ++end;
      // `r#x`, `b"…"`, `c'…'`, `1.5` and the like are the lexer's.
      const bool number = kind == kDigit;
      if (end < n && (t[end] == '"' || t[end] == '#' || t[end] == '\'' ||
                      (number && t[end] == '.'))) {
        return Plain::NotPlain;
      }
      Str text = t.substr(i, end - i);
      trees.push_back(number ? TokenTree::static_literal(text, span)
                             : TokenTree::static_ident(text, span));
      i = end;
      continue;
    }
    if (c == '"') {
      size_t end = i + 1;
      while (end < n && t[end] != '"') {
        if (t[end] == '\\' || static_cast<unsigned char>(t[end]) >= 0x80) {
          return Plain::NotPlain;
        }
        ++end;
      }
      if (end >= n) return Plain::NotPlain;
      ++end;
      if (end < n && has_class(t[end], kIdentContinue)) return Plain::NotPlain;
      trees.push_back(TokenTree::static_literal(t.substr(i, end - i), span));
      i = end;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      const Delimiter delimiter = c == '('   ? Delimiter::Parenthesis
                                  : c == '[' ? Delimiter::Bracket
                                             : Delimiter::Brace;
      const char close = c == '(' ? ')' : c == '[' ? ']' : '}';
      open.push_back({trees.size(), delimiter, close});
      ++i;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      if (open.empty() || open.back().close != static_cast<char>(c)) {
        return Plain::NotPlain;
      }
      const Open group = open.back();
      open.pop_back();
      TokenStream inner(trees.begin() + group.first,
                        trees.size() - group.first);
      trees.truncate(group.first);
      trees.push_back(TokenTree::group(group.delimiter, inner, span));
      ++i;
      continue;
    }
    if (c == '$' && i + 1 < n && has_class(t[i + 1], kIdentStart)) {
      size_t end = i + 2;
      while (end < n && has_class(t[end], kIdentContinue)) ++end;
      Str name = t.substr(i + 1, end - i - 1);
      const QuoteArg* arg = find_arg(args, name);
      if (arg == nullptr) {
        unknown = name;
        return Plain::UnknownHole;
      }
      if (was_after_punct) {
        trees.back() = trees.back().with_spacing(spacing_before(arg->value));
      }
      trees.insert(trees.end(), arg->value.begin(), arg->value.end());
      i = end;
      continue;
    }
    if (kind == kPunct && !starts_comment(t, i)) {
      ++i;
      const bool joint =
          i < n && has_class(t[i], kPunct) && !starts_comment(t, i);
      trees.push_back(TokenTree::punct(
          static_cast<char>(c), joint ? Spacing::Joint : Spacing::Alone, span));
      after_punct = true;
      continue;
    }
    return Plain::NotPlain;
  }
  if (!open.empty()) return Plain::NotPlain;
  out = TokenStream(std::move(trees));
  return Plain::Filled;
}

}  // namespace

TokenStream quote(Span span, QuoteTemplate quote_template,
                  std::initializer_list<QuoteArg> args) {
  const Str rust_template = quote_template.text();
  TokenStream filled;
  Str unknown;
  switch (quote_plain(span, rust_template, args, filled, unknown)) {
    case Plain::Filled:
      return filled;
    case Plain::UnknownHole:
      return template_bug(span, rust_template, "uses unknown `$",
                          concat({unknown, "`"}));
    case Plain::NotPlain:
      break;
  }
  return template_bug(span, rust_template,
                      "is not in the plain form of generated code");
}

}  // namespace kalmo
