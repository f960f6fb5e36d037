#include "support/tokens/printer.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace kalmo {

namespace {

constexpr size_t kMaxInlineBraceTrees = 16;
// Deeper blocks are indented like this one, so that the text of a deeply
// nested tree stays linear in its size.
constexpr size_t kMaxIndent = 20;

// Keywords after which a parenthesis or bracket is not a call or an index.
bool is_keyword_before_group(const TokenTree& tree) {
  static constexpr std::string_view kWords[] = {
      "as",    "else",  "for",   "if",  "impl",   "in",     "let",
      "loop",  "match", "move",  "mut", "ref",    "return", "where",
      "while", "yield", "break", "dyn", "unsafe", "async",  "await"};
  if (!tree.is_ident() || tree.is_raw()) return false;
  for (std::string_view word : kWords) {
    if (tree.text() == word) return true;
  }
  return false;
}

// What the printer remembers of a token it has written.
struct Written {
  enum Kind : uint8_t { Nothing, Ident, Punct, Literal, Open, Close };
  Kind kind = Nothing;
  char ch = 0;  // punctuation character or delimiter character
  Spacing spacing = Spacing::Alone;
  bool keyword = false;        // an identifier in `is_keyword_before_group`
  bool unary = false;          // a prefix operator such as `&` in `&self`
  bool generic_open = false;   // `<` of generic arguments or parameters
  bool generic_close = false;  // and its `>`
};

bool is_close_paren_or_bracket(const Written& w) {
  return w.kind == Written::Close && (w.ch == ')' || w.ch == ']');
}

// Whether an identifier before `<` names something generic: a type (by
// the naming convention), `impl` or `for`, or the name after `fn`, `struct`,
// `enum`, `union`, `trait` or `type`. Otherwise `<` is printed as a
// comparison.
bool opens_generics_after(std::string_view ident, std::string_view before) {
  if (ident.empty()) return false;
  if (ident[0] >= 'A' && ident[0] <= 'Z') return true;
  if (ident == "impl" || ident == "for") return true;
  static constexpr std::string_view kItems[] = {"fn",    "struct", "enum",
                                                "union", "trait",  "type"};
  for (std::string_view word : kItems) {
    if (before == word) return true;
  }
  return false;
}

// A literal that a `.` can follow without a space: a string or character
// literal, or a number with a fraction (`1.5`). A `.` after an integer such
// as `1` or `0x1f` would make it a float, one after `1.` a range.
bool dot_may_touch(const std::string& literal) {
  if (literal.empty() || literal.back() == '.') return false;
  if (literal[0] < '0' || literal[0] > '9') return true;
  return literal.find('.') != std::string::npos;
}

bool starts_with_digit(const TokenTree& tree) {
  return tree.is_literal() && !tree.text().empty() && tree.text()[0] >= '0' &&
         tree.text()[0] <= '9';
}

// The text of a doc comment that the compiler turns into `literal`, the
// value of `#[doc = literal]`, when a line comment gives back exactly that
// literal: a string escaped as the compiler escapes comment text, with no
// line break or other control character. Otherwise false.
bool doc_comment_text(std::string_view literal, std::string& text) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') {
    return false;
  }
  text.clear();
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(literal[i]);
    if (c == '\\') {
      char escaped = literal[++i];
      if (escaped == 't') {
        text += '\t';
      } else if (escaped == '\\' || escaped == '"' || escaped == '\'') {
        text += escaped;
      } else {
        return false;
      }
      continue;
    }
    // Characters the compiler escapes, which a canonical literal never
    // holds raw, and C1 controls.
    if (c == '"' || c == '\'' || c < 0x20 || c == 0x7f) return false;
    if (c == 0xC2 && i + 2 < literal.size() &&
        static_cast<unsigned char>(literal[i + 1]) <= 0x9F) {
      return false;
    }
    text += static_cast<char>(c);
  }
  return true;
}

class Printer {
 public:
  explicit Printer(DocComments docs) : docs_(docs) {}

  std::string take() && { return std::move(out_); }

  void print(const TokenStream& root) {
    frames_.push_back(Frame{root.trees(), 0, Delimiter::None, true, false});
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.index == frame.trees.size()) {
        close(frame);
        frames_.pop_back();
        continue;
      }
      if (docs_ == DocComments::kAsComments && doc_comment(frame)) continue;
      const TokenTree& tree = frame.trees[frame.index++];
      const TokenTree* next = frame.index < frame.trees.size()
                                  ? &frame.trees[frame.index]
                                  : nullptr;
      if (tree.is_group()) {
        open(tree, next);
        continue;
      }
      token(tree, next);
      // A joint `;` or `,` stays on the line of the character it joins.
      bool alone = tree.is_punct() && tree.spacing() == Spacing::Alone;
      if (frame.block && alone && tree.is_punct(';')) newline();
      if (frame.block && alone && frame.break_commas && frame.angle == 0 &&
          tree.is_punct(',')) {
        newline();
      }
    }
  }

 private:
  struct Frame;

  // Prints `#[doc = "…"]` or `#![doc = "…"]` at the frame's position as a
  // `///` or `//!` line and steps over it; false if the trees there are
  // not such an attribute or no line comment gives back its literal.
  bool doc_comment(Frame& frame) {
    size_t i = frame.index;
    // A doc comment's `#` and `!` are alone, as the lexer makes them.
    auto alone = [&](size_t k, char ch) {
      return frame.trees[k].is_punct(ch) &&
             frame.trees[k].spacing() == Spacing::Alone;
    };
    if (!frame.trees[i].is_punct('#')) return false;
    bool inner = i + 1 < frame.trees.size() && frame.trees[i + 1].is_punct('!');
    if (!alone(i, '#') || (inner && !alone(i + 1, '!'))) return false;
    size_t group = i + (inner ? 2 : 1);
    if (group >= frame.trees.size() ||
        !frame.trees[group].is_group(Delimiter::Bracket)) {
      return false;
    }
    TreeList attr = frame.trees[group].stream().trees();
    if (attr.size() != 3 || !attr[0].is_ident() || attr[0].is_raw() ||
        std::string_view(attr[0].text()) != "doc" || !attr[1].is_punct('=') ||
        !attr[2].is_literal()) {
      return false;
    }
    std::string text;
    if (!doc_comment_text(attr[2].text(), text)) return false;
    // `////` opens a plain comment, not a doc comment.
    if (!inner && !text.empty() && text[0] == '/') return false;
    newline();
    out_.append(std::min(indent_, kMaxIndent) * 4, ' ');
    out_ += inner ? "//!" : "///";
    out_ += text;
    at_line_start_ = false;
    newline();
    prev_ = Written();
    prev_text_.clear();
    prev2_text_.clear();
    path_separator_ = dot_access_ = false;
    frame.index = group + 1;
    return true;
  }

  struct Frame {
    TreeList trees;
    size_t index;
    Delimiter delimiter;
    bool block;                        // statements or items: `;` ends a line
    bool break_commas;                 // fields or arms: `,` ends a line too
    const TokenTree* after = nullptr;  // the tree after the group
    bool attribute = false;            // `#[...]` in a block
    size_t angle = 0;  // generic `<` not closed yet at this level
  };

  bool need_space(const TokenTree& tree, const TokenTree* next) const {
    const Written& p = prev_;
    if (p.kind == Written::Nothing || at_line_start_) return false;
    bool is_punct = tree.is_punct();
    if (p.kind == Written::Punct && p.ch == '\'') return false;
    if (p.kind == Written::Punct && p.ch == '$' && tree.is_ident()) {
      return false;
    }
    // `'` starts a lifetime and joins nothing before it.
    if (p.kind == Written::Punct && p.spacing == Spacing::Alone &&
        tree.is_punct('\'')) {
      return !p.unary && !p.generic_open;
    }
    if (p.kind == Written::Punct && p.spacing == Spacing::Joint) {
      // `/` joint with `/` or `*` would start a comment.
      return p.ch == '/' && (tree.is_punct('/') || tree.is_punct('*'));
    }
    // A punctuation character right before another would join it.
    if (p.kind == Written::Punct && is_punct) return true;
    if (p.kind == Written::Open && p.ch != '{') return false;
    if (p.generic_open) return false;
    if (generic_close_here_ || generic_open_here_) return false;
    if (tree.is_group() && tree.delimiter() != Delimiter::Brace &&
        tree.delimiter() != Delimiter::None) {
      if (p.kind == Written::Ident && !p.keyword) return false;
      if (is_close_paren_or_bracket(p) || p.generic_close) return false;
      if (p.kind == Written::Punct && (p.ch == '#' || p.ch == '!')) {
        return false;
      }
    }
    if (p.kind == Written::Punct && p.unary) return false;
    if (p.kind != Written::Punct && p.kind != Written::Open) {
      if (tree.is_punct(',') || tree.is_punct(';')) return false;
      if (tree.is_punct('?') && p.kind != Written::Literal) return false;
    }
    bool after_value = p.kind == Written::Ident || p.kind == Written::Close;
    // `name:`, `std::`, `a.b`, `name!(...)`.
    if (after_value || p.kind == Written::Literal) {
      // A path after a keyword keeps its leading `::` apart: `dyn ::core`.
      bool path_after_keyword =
          p.kind == Written::Ident && p.keyword && next && next->is_punct(':');
      if (tree.is_punct(':') && !path_after_keyword &&
          (tree.spacing() == Spacing::Alone || (next && next->is_punct(':')))) {
        return false;
      }
    }
    if (tree.is_punct('.') && (after_value || (p.kind == Written::Literal &&
                                               dot_may_touch(last_literal_)))) {
      return false;
    }
    if (p.kind == Written::Ident && tree.is_punct('!') &&
        tree.spacing() == Spacing::Alone &&
        ((next && next->is_group()) || last_ident_ == "macro_rules")) {
      return false;
    }
    if (p.kind == Written::Punct && (p.ch == ':' || p.ch == '.') &&
        path_separator_ && tree.is_ident()) {
      return false;
    }
    if (p.kind == Written::Punct && p.ch == '.' && dot_access_ &&
        (tree.is_ident() ||
         (starts_with_digit(tree) && !before_dot_literal_))) {
      return false;
    }
    return true;
  }

  void write(std::string_view text, const TokenTree& tree,
             const TokenTree* next) {
    if (at_line_start_) {
      out_.append(std::min(indent_, kMaxIndent) * 4, ' ');
    } else if (need_space(tree, next)) {
      out_ += ' ';
    }
    out_ += text;
    at_line_start_ = false;
  }

  void remember(const TokenTree& tree) {
    Written w;
    w.generic_open = generic_open_here_;
    w.generic_close = generic_close_here_;
    if (tree.is_literal()) last_literal_ = tree.text();
    if (tree.is_ident()) last_ident_ = tree.text();
    if (tree.is_ident()) {
      w.kind = Written::Ident;
      w.keyword = is_keyword_before_group(tree);
    } else if (tree.is_literal()) {
      w.kind = Written::Literal;
    } else {
      w.kind = Written::Punct;
      w.ch = tree.punct_char();
      w.spacing = tree.spacing();
      bool operand_position = prev_.kind == Written::Nothing ||
                              prev_.kind == Written::Punct ||
                              (prev_.kind == Written::Open) ||
                              (prev_.kind == Written::Ident && prev_.keyword);
      w.unary = w.spacing == Spacing::Alone && operand_position &&
                (w.ch == '&' || w.ch == '*' || w.ch == '-' || w.ch == '!');
    }
    // The end of `::` or a `.` that follows a value.
    path_separator_ = tree.is_punct(':') && prev_.kind == Written::Punct &&
                      prev_.ch == ':' && prev_.spacing == Spacing::Joint;
    dot_access_ =
        tree.is_punct('.') && tree.spacing() == Spacing::Alone &&
        (prev_.kind == Written::Ident || prev_.kind == Written::Close ||
         prev_.kind == Written::Literal);
    before_dot_literal_ = prev_.kind == Written::Literal;
    prev_ = w;
    prev2_text_ = std::move(prev_text_);
    prev_text_ = tree.is_ident() ? std::string(tree.text()) : std::string();
  }

  // Whether `tree` opens or closes generics; updates the count of open ones.
  void classify_angle(const TokenTree& tree, const TokenTree* next) {
    generic_open_here_ = generic_close_here_ = false;
    if (!tree.is_punct()) return;
    Frame& frame = frames_.back();
    bool joins_operator =
        tree.spacing() == Spacing::Joint && next &&
        (next->is_punct('=') || next->is_punct('<') || next->is_punct('-'));
    if (tree.is_punct('<') && !joins_operator &&
        ((prev_.kind == Written::Ident &&
          opens_generics_after(prev_text_, prev2_text_)) ||
         path_separator_ || prev_.generic_open)) {
      generic_open_here_ = true;
      ++frame.angle;
    } else if (tree.is_punct('>') && frame.angle > 0 &&
               !(prev_.kind == Written::Punct &&
                 prev_.spacing == Spacing::Joint &&
                 (prev_.ch == '-' || prev_.ch == '='))) {
      generic_close_here_ = true;
      --frame.angle;
    }
  }

  void token(const TokenTree& tree, const TokenTree* next) {
    classify_angle(tree, next);
    if (tree.is_ident()) {
      if (tree.is_raw()) {
        std::string raw = std::string("r#") += tree.text();
        write(raw, tree, next);
      } else {
        write(tree.text(), tree, next);
      }
    } else if (tree.is_literal()) {
      write(tree.text(), tree, next);
    } else {
      char ch = tree.punct_char();
      write(std::string_view(&ch, 1), tree, next);
    }
    remember(tree);
  }

  // Whether a brace group goes over several lines: long ones, those with
  // statements or blocks, and those with attributes when doc comments,
  // which end their line, may be among them.
  bool lays_out_as_block(TreeList trees) const {
    if (trees.size() > kMaxInlineBraceTrees) return true;
    for (const TokenTree& t : trees) {
      if (t.is_punct(';') || t.is_group(Delimiter::Brace)) return true;
      if (docs_ == DocComments::kAsComments && t.is_punct('#')) return true;
    }
    return false;
  }

  void open(const TokenTree& group, const TokenTree* next) {
    TreeList trees = group.stream().trees();
    Frame frame{trees, 0, group.delimiter(), false, false};
    frame.after = next;
    frame.attribute = group.is_group(Delimiter::Bracket) &&
                      frames_.back().block && attribute_hash_before();
    if (group.delimiter() == Delimiter::None) {
      frame.block = frames_.back().block;
      frame.break_commas = frames_.back().break_commas;
      frames_.push_back(frame);
      return;
    }
    const char* open_text = group.is_group(Delimiter::Parenthesis) ? "("
                            : group.is_group(Delimiter::Bracket)   ? "["
                                                                   : "{";
    generic_open_here_ = generic_close_here_ = false;
    write(open_text, group, next);
    prev2_text_.clear();
    prev_text_.clear();
    Written w;
    w.kind = Written::Open;
    w.ch = open_text[0];
    prev_ = w;
    path_separator_ = dot_access_ = false;
    if (group.is_group(Delimiter::Brace)) {
      if (trees.empty()) {
        // `{}` on one line.
      } else if (lays_out_as_block(trees)) {
        frame.block = true;
        frame.break_commas = true;
        for (const TokenTree& t : trees) {
          if (t.is_punct(';')) frame.break_commas = false;
        }
        ++indent_;
        newline();
      }
    }
    frames_.push_back(frame);
  }

  // Whether the bracket group about to open follows `#` or `#!`.
  bool attribute_hash_before() const {
    const Frame& frame = frames_.back();
    size_t i = frame.index - 1;  // the group itself
    if (i == 0) return false;
    const TokenTree& before = frame.trees[i - 1];
    if (before.is_punct('#')) return true;
    return before.is_punct('!') && i >= 2 && frame.trees[i - 2].is_punct('#');
  }

  void close(const Frame& frame) {
    if (frames_.size() == 1) return;  // the root
    if (frame.delimiter == Delimiter::None) return;
    char close_ch = frame.delimiter == Delimiter::Parenthesis ? ')'
                    : frame.delimiter == Delimiter::Bracket   ? ']'
                                                              : '}';
    bool multiline = frame.delimiter == Delimiter::Brace && frame.block;
    if (multiline) {
      --indent_;
      newline();
    } else if (frame.delimiter == Delimiter::Brace && !frame.trees.empty()) {
      out_ += ' ';
    }
    if (at_line_start_) out_.append(std::min(indent_, kMaxIndent) * 4, ' ');
    out_ += close_ch;
    generic_open_here_ = generic_close_here_ = false;
    prev2_text_.clear();
    prev_text_.clear();
    at_line_start_ = false;
    Written w;
    w.kind = Written::Close;
    w.ch = close_ch;
    prev_ = w;
    path_separator_ = dot_access_ = false;

    const Frame& parent = frames_[frames_.size() - 2];
    if (!parent.block) return;
    if (frame.attribute) {
      newline();
    } else if (frame.delimiter == Delimiter::Brace) {
      const TokenTree* after = frame.after;
      bool continues =
          after &&
          (after->is_punct(';') || after->is_punct(',') ||
           after->is_punct('.') || after->is_punct('?') ||
           after->is_keyword("else") || after->is_keyword("as") ||
           (after->is_group() && after->delimiter() != Delimiter::Brace));
      if (!continues) newline();
    }
  }

  void newline() {
    if (at_line_start_) return;
    out_ += '\n';
    at_line_start_ = true;
  }

  DocComments docs_;
  std::string out_;
  std::vector<Frame> frames_;
  Written prev_;
  size_t indent_ = 0;
  bool at_line_start_ = true;
  bool path_separator_ = false;
  bool dot_access_ = false;
  bool before_dot_literal_ = false;
  bool generic_open_here_ = false;
  bool generic_close_here_ = false;
  std::string prev_text_;   // the last token's text if an identifier
  std::string prev2_text_;  // the same for the token before it
  std::string last_literal_;
  std::string last_ident_;
};

}  // namespace

std::string print_tokens(const TokenStream& tokens, DocComments docs) {
  Printer printer(docs);
  printer.print(tokens);
  std::string text = std::move(printer).take();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // `#!` at the very start of a file that does not open an inner attribute
  // is read as a shebang line.
  if (text.size() >= 2 && text[0] == '#' && text[1] == '!' &&
      !(tokens.size() >= 3 && tokens[2].is_group(Delimiter::Bracket))) {
    text.insert(text.begin(), '\n');
  }
  return text;
}

}  // namespace kalmo
