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

// Lexes a template in one pass; see `lex_template`.
bool lex_plain(Str t, Vec<QuoteToken>& tokens) {
  const size_t n = t.size();
  tokens.clear();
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
        if (t[end] == '\\' || static_cast<unsigned char>(t[end]) >= 0x80) {
          return false;
        }
        ++end;
      }
      if (end >= n) return false;
      ++end;
      if (end < n && has_class(t[end], kIdentContinue)) return false;
      if (end - i > UINT16_MAX) return false;
      add(QuoteToken::kLiteral, 0, i, end - i);
      i = end;
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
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
      add(QuoteToken::kHole, 0, i + 1, end - i - 1);
      i = end;
      continue;
    }
    if (kind == kPunct && !starts_comment(t, i)) {
      const bool joint =
          i + 1 < n && has_class(t[i + 1], kPunct) && !starts_comment(t, i + 1);
      add(joint ? QuoteToken::kPunctJoint : QuoteToken::kPunctAlone, c, i, 1);
      ++i;
      continue;
    }
    return false;
  }
  return open.empty();
}

// Fills in the tokens of a template; returns false, with the name in
// `unknown`, for a hole that no argument fills.
bool fill(Span span, const LexedTemplate& t,
          std::initializer_list<QuoteArg> args, TokenStream& out,
          Str& unknown) {
  // The trees of all open groups lie in one vector, each group's after its
  // parent's; a closing delimiter moves its group's trees into a stream of
  // exactly their number. One growing vector instead of one per group
  // spares most of the reallocations.
  struct Open {
    size_t first;  // index of the group's first tree in `trees`
    Delimiter delimiter;
  };
  const char* text = t.text.data();
  Vec<TokenTree> trees;
  trees.reserve(t.count + 8);
  Vec<Open> open;
  for (size_t k = 0; k < t.count; ++k) {
    const QuoteToken token = t.tokens[k];
    switch (token.kind) {
      case QuoteToken::kIdent:
        trees.push_back(TokenTree::static_ident(
            Str(text + token.start, token.length), span));
        break;
      case QuoteToken::kLiteral:
        trees.push_back(TokenTree::static_literal(
            Str(text + token.start, token.length), span));
        break;
      case QuoteToken::kPunctAlone:
      case QuoteToken::kPunctJoint:
        trees.push_back(TokenTree::punct(static_cast<char>(token.byte),
                                         token.kind == QuoteToken::kPunctJoint
                                             ? Spacing::Joint
                                             : Spacing::Alone,
                                         span));
        break;
      case QuoteToken::kOpen:
        open.push_back({trees.size(), token.byte == '(' ? Delimiter::Parenthesis
                                      : token.byte == '[' ? Delimiter::Bracket
                                                          : Delimiter::Brace});
        break;
      case QuoteToken::kClose: {
        const Open group = open.back();
        open.pop_back();
        TokenStream inner(trees.begin() + group.first,
                          trees.size() - group.first);
        trees.truncate(group.first);
        trees.push_back(TokenTree::group(group.delimiter, inner, span));
        break;
      }
      case QuoteToken::kHole: {
        const Str name(text + token.start, token.length);
        const QuoteArg* arg = find_arg(args, name);
        if (arg == nullptr) {
          unknown = name;
          return false;
        }
        // Punctuation written just before the hole joins its first tree
        // only when that is punctuation too.
        const QuoteToken::Kind before =
            k > 0 ? static_cast<QuoteToken::Kind>(t.tokens[k - 1].kind)
                  : QuoteToken::kIdent;
        if (before == QuoteToken::kPunctAlone ||
            before == QuoteToken::kPunctJoint) {
          trees.back() = trees.back().with_spacing(spacing_before(arg->value));
        }
        trees.insert(trees.end(), arg->value.begin(), arg->value.end());
        break;
      }
    }
  }
  out = TokenStream(std::move(trees));
  return true;
}

TokenStream fill_or_report(Span span, const LexedTemplate& t,
                           std::initializer_list<QuoteArg> args) {
  TokenStream filled;
  Str unknown;
  if (fill(span, t, args, filled, unknown)) return filled;
  return template_bug(span, t.text, "uses unknown `$", concat({unknown, "`"}));
}

}  // namespace

bool lex_template(Str rust_template, Vec<QuoteToken>& tokens) {
  return lex_plain(rust_template, tokens);
}

TokenStream quote(Span span, QuoteTemplate quote_template,
                  std::initializer_list<QuoteArg> args) {
  const Str rust_template = quote_template.text();
  Vec<QuoteToken> tokens;
  if (!lex_plain(rust_template, tokens)) {
    return template_bug(span, rust_template,
                        "is not in the plain form of generated code");
  }
  return fill_or_report(span, {rust_template, tokens.data(), tokens.size()},
                        args);
}

TokenStream quote(Span span, const LexedTemplate& rust_template,
                  std::initializer_list<QuoteArg> args) {
  return fill_or_report(span, rust_template, args);
}

}  // namespace kalmo
