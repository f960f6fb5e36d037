/*
 * Searches a token stream for compile errors and renders diagnostics as text with the source line
 * quoted and underlined. A diagnostic holds only spans, which become lines and columns when a
 * SourceMap looks them up, so sorting and printing need the map that made them. Diagnostics with a
 * location and lex errors both go through print_error, which takes character positions and
 * converts them to display columns.
 */
#include "diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "macro_call.h"
#include "syntax/lit.h"

namespace kalmo::expand {

namespace {

bool is_compile_error_at(TreeList t, size_t i) {
  auto joint_colon = [&](size_t k) {
    return t[k].is_punct(':') && t[k].spacing() == Spacing::Joint &&
           t[k + 1].is_punct(':');
  };
  // The pattern is eight trees at offsets 0 to 7. This bound has to be tested before the lambda
  // indexes anything, since joint_colon reads t[k + 1] unchecked.
  if (i + 8 > t.size()) return false;
  if (!joint_colon(i) || !t[i + 2].is_keyword("core") || !joint_colon(i + 3) ||
      !t[i + 5].is_keyword("compile_error") || !t[i + 6].is_punct('!') ||
      !t[i + 7].is_group(Delimiter::Brace)) {
    return false;
  }
  // find_compile_errors dereferences the literal's value without a test, so a match must guarantee
  // that there is one.
  const TokenStream& inner = t[i + 7].stream();
  return inner.size() == 1 && inner[0].is_literal() &&
         string_literal_value(inner[0]).has_value();
}

// Characters (code points) in a UTF-8 text.
size_t char_count(std::string_view text) {
  // Continuation bytes have the form 10xxxxxx, so counting the others counts characters: `é` is
  // two bytes but counts once.
  return static_cast<size_t>(std::count_if(
      text.begin(), text.end(),
      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The line as displayed (tabs as four spaces), and the display column of
// each character position (1-based): display_column[k] for character k + 1,
// plus one entry past the end.
struct DisplayLine {
  std::string text;
  std::vector<size_t> column;
};

// For a tab followed by `ab` the columns are 0, 4, 5, 6. Continuation bytes add text but no entry,
// which keeps indexes equal to character positions.
DisplayLine display(std::string_view line) {
  DisplayLine d;
  size_t width = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if ((c & 0xC0) == 0x80) {
      d.text += line[i];
      continue;
    }
    d.column.push_back(width);
    if (c == '\t') {
      d.text += "    ";
      width += 4;
    } else {
      d.text += line[i];
      width += 1;
    }
  }
  // Keeps `column` non-empty even for an empty line, so that print_error can subtract 1 from its
  // size without wrapping.
  d.column.push_back(width);
  return d;
}

// `column` and `end_column` are 1-based character positions on `line`, the
// end one past the last underlined character.
void print_error(std::ostream& out, std::string_view message,
                 std::string_view file, uint32_t line, uint32_t column,
                 uint32_t end_column, std::string_view line_text) {
  const std::string number = std::to_string(line);
  const std::string gutter(number.size(), ' ');
  out << "error: " << message << "\n";
  out << gutter << "--> " << file << ":" << line << ":" << column << "\n";
  DisplayLine shown = display(line_text);
  const size_t last = shown.column.size() - 1;
  const size_t from = std::min<size_t>(column == 0 ? 0 : column - 1, last);
  const size_t to =
      std::min<size_t>(end_column == 0 ? 0 : end_column - 1, last);
  const size_t start = shown.column[from];
  // An empty or reversed range still gets one caret. With a tab and `ab`, columns 2 to 4 give
  // start 4 and width 2.
  const size_t width =
      to > from ? shown.column[to] - start : static_cast<size_t>(1);
  out << gutter << " |\n";
  out << number << " | " << shown.text << "\n";
  out << gutter << " | " << std::string(start, ' ') << std::string(width, '^')
      << "\n\n";
}

}  // namespace

std::optional<std::string> string_literal_value(const TokenTree& tree) {
  syntax::Lit lit = syntax::classify_literal(tree);
  if (lit.kind != syntax::Lit::Kind::Str) return std::nullopt;
  return std::string(lit.value);
}

std::vector<Diagnostic> find_compile_errors(const TokenStream& stream) {
  std::vector<Diagnostic> found;
  struct Frame {
    TreeList trees;
    size_t next;
  };
  std::vector<Frame> stack{{stream.trees(), 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.trees.size()) {
      stack.pop_back();
      continue;
    }
    // Copied because the push_back below may reallocate the stack and leave `top` dangling;
    // top.next is advanced before the push for the same reason.
    TreeList trees = top.trees;
    const size_t i = top.next;
    if (is_compile_error_at(trees, i)) {
      const TokenTree& braces = trees[i + 7];
      found.push_back({*string_literal_value(braces.stream()[0]),
                       trees[i].span(), braces.span()});
      top.next = i + 8;
      continue;
    }
    if (is_macro_rules_definition(trees, i)) {
      // A template: what it holds is reported where the macro is used.
      top.next = i + 4;
      continue;
    }
    top.next = i + 1;
    if (trees[i].is_group()) stack.push_back({trees[i].stream().trees(), 0});
  }
  return found;
}

void sort_by_location(std::vector<Diagnostic>& diagnostics,
                      const SourceMap& map) {
  auto key = [&](const Diagnostic& d) {
    auto location = map.locate(d.start);
    // The largest pair sorts behind real positions. Lines compare before columns, so (3, 9)
    // precedes (10, 1).
    if (!location) return std::pair<uint32_t, uint32_t>(UINT32_MAX, UINT32_MAX);
    return std::pair<uint32_t, uint32_t>(location->line, location->column);
  };
  std::stable_sort(diagnostics.begin(), diagnostics.end(),
                   [&](const Diagnostic& a, const Diagnostic& b) {
                     return key(a) < key(b);
                   });
}

void print_diagnostic(std::ostream& out, const SourceMap& map,
                      const Diagnostic& diagnostic) {
  auto start = map.locate(diagnostic.start);
  auto end = map.locate(diagnostic.end);
  // A missing end borrows the other's location; only when both are missing is there no line to
  // quote.
  if (!start) start = end;
  if (!end) end = start;
  if (!start) {
    out << "error: " << diagnostic.message << "\n\n";
    return;
  }
  std::string_view line_text = map.line_text(start->line);
  // Used when the end is on another line: 10 characters give 11, which underlines through the
  // tenth.
  uint32_t end_column = static_cast<uint32_t>(char_count(line_text) + 1);
  if (end->end_line == start->line) {
    end_column = end->end_column;
  }
  print_error(out, diagnostic.message, map.file_name(), start->line,
              start->column, end_column, line_text);
}

void print_lex_error(std::ostream& out, const SourceMap& map,
                     const LexError& error) {
  // At the end of a line both columns clamp to the same entry, and one caret is still drawn.
  print_error(out, error.message, map.file_name(), error.line, error.column,
              error.column + 1, map.line_text(error.line));
}

}  // namespace kalmo::expand
