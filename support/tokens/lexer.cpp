#include "support/tokens/lexer.h"

#include <utility>

#include "support/tokens/raw_lexer.h"
#include "tokens/text.h"
#include "tokens/vec.h"

namespace kalmo {

namespace {

using detail::RawKind;
using detail::RawLexer;
using detail::RawToken;

// Hands out the spans of the tokens: fresh ones from a source map, or one
// fixed span for all.
class SpanSource {
 public:
  explicit SpanSource(SourceMap* map) : map_(map) {}
  explicit SpanSource(Span fixed) : fixed_(fixed) {}

  Span make(uint32_t line, uint32_t column, uint32_t end_line,
            uint32_t end_column) {
    return map_ ? map_->add(line, column, end_line, end_column) : fixed_;
  }
  Span make(const RawToken& t) {
    return make(t.line, t.column, t.end_line, t.end_column);
  }

 private:
  SourceMap* map_ = nullptr;
  Span fixed_;
};

// The string literal that holds a doc comment's text, escaped the way the
// compiler escapes it when it turns the comment into an attribute (as by
// `char::escape_debug`, so quotes of both kinds get a backslash).
Str doc_string_literal(Str text) {
  static const char kHex[] = "0123456789abcdef";
  Text out;
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 16) out += kHex[c >> 4];
          out += kHex[c & 15];
          out += '}';
        } else if (c == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          // C1 control characters (U+0080 to U+009F) are not printable.
          unsigned char low = static_cast<unsigned char>(text[i + 1]);
          out += "\\u{";
          out += kHex[low >> 4];
          out += kHex[low & 15];
          out += '}';
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out.view();
}

Delimiter delimiter_of(char c) {
  switch (c) {
    case '(':
    case ')':
      return Delimiter::Parenthesis;
    case '[':
    case ']':
      return Delimiter::Bracket;
    default:
      return Delimiter::Brace;
  }
}

struct OpenGroup {
  char open = 0;
  uint32_t line = 0;
  uint32_t column = 0;
  Vec<TokenTree> trees;
};

LexError error_at(Str message, uint32_t line, uint32_t column) {
  return LexError{message, line, column};
}

// Builds the trees from the flat tokens with an explicit stack of the groups
// that are open, so nesting depth costs heap, not call stack.
LexResult build_trees(Str text, SpanSource spans) {
  RawLexer raw(text);
  Vec<OpenGroup> open;
  open.emplace_back();
  while (true) {
    RawToken t = raw.next();
    Vec<TokenTree>& out = open.back().trees;
    switch (t.kind) {
      case RawKind::End: {
        if (open.size() > 1) {
          const OpenGroup& g = open.back();
          return error_at(concat({"unclosed delimiter `", {&g.open, 1}, "`"}),
                          g.line, g.column);
        }
        return TokenStream(std::move(open.front().trees));
      }
      case RawKind::Error:
        // The raw lexer's messages are literals or in the arena.
        return error_at(t.text, t.line, t.column);
      case RawKind::Ident:
        out.push_back(TokenTree::ident(t.text, spans.make(t)));
        break;
      case RawKind::RawIdent:
        out.push_back(TokenTree::ident(t.text, spans.make(t), /*raw=*/true));
        break;
      case RawKind::Lifetime:
      case RawKind::RawLifetime: {
        // The compiler hands a lifetime over as a joint `'` and the name.
        Span quote = spans.make(t.line, t.column, t.line, t.column + 1);
        Span name = spans.make(t.line, t.column + 1, t.end_line, t.end_column);
        out.push_back(TokenTree::punct('\'', Spacing::Joint, quote));
        out.push_back(
            TokenTree::ident(t.text, name, t.kind == RawKind::RawLifetime));
        break;
      }
      case RawKind::Literal:
        out.push_back(TokenTree::literal(t.text, spans.make(t)));
        break;
      case RawKind::Punct:
        out.push_back(TokenTree::punct(
            t.text[0], t.joint ? Spacing::Joint : Spacing::Alone,
            spans.make(t)));
        break;
      case RawKind::OuterDoc:
      case RawKind::InnerDoc: {
        Span span = spans.make(t);
        out.push_back(TokenTree::punct('#', Spacing::Alone, span));
        if (t.kind == RawKind::InnerDoc) {
          out.push_back(TokenTree::punct('!', Spacing::Alone, span));
        }
        Vec<TokenTree> attr;
        attr.reserve(3);
        attr.push_back(TokenTree::ident("doc", span));
        attr.push_back(TokenTree::punct('=', Spacing::Alone, span));
        attr.push_back(TokenTree::literal(doc_string_literal(t.text), span));
        out.push_back(TokenTree::group(Delimiter::Bracket,
                                       TokenStream(std::move(attr)), span));
        break;
      }
      case RawKind::Open: {
        OpenGroup g;
        g.open = t.text[0];
        g.line = t.line;
        g.column = t.column;
        open.push_back(std::move(g));
        break;
      }
      case RawKind::Close: {
        char close = t.text[0];
        if (open.size() == 1) {
          return error_at(
              concat({"unexpected closing delimiter `", {&close, 1}, "`"}),
              t.line, t.column);
        }
        OpenGroup& g = open.back();
        if (delimiter_of(g.open) != delimiter_of(close)) {
          Text message;
          message += "mismatched closing delimiter `";
          message += close;
          message += "`: the `";
          message += g.open;
          message += "` at ";
          message.append_decimal(g.line);
          message += ':';
          message.append_decimal(g.column);
          message += " is not closed";
          return error_at(message, t.line, t.column);
        }
        TokenTree group = TokenTree::group(
            delimiter_of(close), TokenStream(std::move(g.trees)),
            spans.make(g.line, g.column, t.end_line, t.end_column));
        open.pop_back();
        open.back().trees.push_back(std::move(group));
        break;
      }
    }
  }
}

}  // namespace

LexResult lex(Str text, SourceMap& map) {
  // rustc reads a source file with its CR LF line breaks turned into LF,
  // so a CR is left only where it stands alone.
  if (text.find("\r\n") == Str::npos) {
    map.set_text(text);
  } else {
    Text normalized;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
        normalized += text[i];
      }
    }
    map.set_text(normalized);
  }
  return build_trees(map.text(), SpanSource(&map));
}

LexResult lex_with_span(Str text, Span span) {
  return build_trees(text, SpanSource(span));
}

}  // namespace kalmo
