#include "expander.h"

#include <limits>
#include <string>
#include <utility>

namespace kalmo::expand {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

// One level of the walk: the trees of one stream, read from `source` and
// collected in `out`.
struct Frame {
  Frame(TokenStream contents, std::optional<TokenTree> of)
      : source(std::move(contents)), group(std::move(of)) {}

  TokenStream source;
  // The group these trees are the contents of; none for the whole stream.
  std::optional<TokenTree> group;
  size_t pos = 0;
  Vec<TokenTree> out;
  bool changed = false;
  // Where in `out` the outer attributes copied just before the current
  // position begin (kNone when the last tree copied was not one). An
  // attribute macro takes them as part of its item, as the compiler does.
  size_t attributes_begin = kNone;
  // The tree just copied was the `#` of an outer attribute.
  bool after_hash = false;

  void copy(const TokenTree& tree) {
    bool hash_of_attribute = is_outer_attribute(source.trees(), pos);
    if (hash_of_attribute) {
      if (attributes_begin == kNone) attributes_begin = out.size();
    } else if (!(after_hash && tree.is_group(Delimiter::Bracket))) {
      attributes_begin = kNone;
    }
    after_hash = hash_of_attribute;
    ++pos;
  }

  // Copies `count` trees as they are, without looking inside.
  void copy_verbatim(size_t count) {
    TreeList trees = source.trees();
    out.insert(out.end(), trees.begin() + static_cast<std::ptrdiff_t>(pos),
               trees.begin() + static_cast<std::ptrdiff_t>(pos + count));
    pos += count;
    attributes_begin = kNone;
    after_hash = false;
  }

  void append_expansion(const TokenStream& tokens) {
    out.insert(out.end(), tokens.begin(), tokens.end());
    changed = true;
    attributes_begin = kNone;
    after_hash = false;
  }

  // Whether a function-like invocation at `pos` starts a statement or an
  // item, so that a `;` after it belongs to it.
  bool at_statement_start() const {
    if (pos == 0) return true;
    const TokenTree& previous = source[pos - 1];
    return previous.is_punct(';') || previous.is_group(Delimiter::Brace) ||
           (previous.is_group(Delimiter::Bracket) && pos >= 2 &&
            source[pos - 2].is_punct('#'));
  }

  TokenTree finish_group() && {
    if (!changed) return *group;
    return TokenTree::group(group->delimiter(), TokenStream(std::move(out)),
                            group->span());
  }
};

bool ends_statement(const TokenStream& tokens) {
  if (tokens.empty()) return true;
  const TokenTree& last = tokens[tokens.size() - 1];
  return last.is_punct(';') || last.is_group(Delimiter::Brace);
}

std::string display_name(MacroId id) {
  return std::string(kMacroTable[static_cast<size_t>(id)].name);
}

}  // namespace

TokenStream Expander::expand_stream(const TokenStream& stream, int depth) {
  std::vector<Frame> stack;
  stack.emplace_back(stream, std::nullopt);
  while (true) {
    Frame& frame = stack.back();
    TreeList trees = frame.source.trees();

    if (frame.pos == trees.size()) {
      if (stack.size() == 1) {
        return frame.changed ? TokenStream(std::move(frame.out)) : stream;
      }
      bool changed = frame.changed;
      TokenTree group = std::move(frame).finish_group();
      stack.pop_back();
      Frame& parent = stack.back();
      parent.out.push_back(std::move(group));
      parent.changed |= changed;
      continue;
    }

    if (is_macro_rules_definition(trees, frame.pos)) {
      frame.copy_verbatim(4);
      continue;
    }

    if (auto call = match_attribute_macro(trees, frame.pos)) {
      // The item: the outer attributes just before the call, and the
      // attributes and tokens after it up to the end of the item.
      Vec<TokenTree> item;
      if (frame.attributes_begin != kNone) {
        item.assign(frame.out.begin() +
                        static_cast<std::ptrdiff_t>(frame.attributes_begin),
                    frame.out.end());
        frame.out.truncate(frame.attributes_begin);
      }
      const size_t end = item_end(trees, call->end);
      item.insert(item.end(),
                  trees.begin() + static_cast<std::ptrdiff_t>(call->end),
                  trees.begin() + static_cast<std::ptrdiff_t>(end));
      frame.pos = end;
      std::optional<TokenStream> output =
          run(*call, call->tokens, TokenStream(std::move(item)),
              /*is_attribute=*/true, depth);
      frame.append_expansion(output.value_or(TokenStream()));
      continue;
    }

    if (auto call = match_function_macro(trees, frame.pos)) {
      const bool statement = frame.at_statement_start();
      frame.pos = call->end;
      std::optional<TokenStream> output = run(
          *call, TokenStream(), call->tokens, /*is_attribute=*/false, depth);
      TokenStream tokens = output.value_or(TokenStream());
      // `m!(...);` at the start of a statement: the `;` ends the invocation,
      // and goes with it unless the output still needs it.
      if (statement && call->delimiter != Delimiter::Brace &&
          frame.pos < trees.size() && trees[frame.pos].is_punct(';') &&
          ends_statement(tokens)) {
        ++frame.pos;
      }
      frame.append_expansion(tokens);
      continue;
    }

    const TokenTree& tree = trees[frame.pos];
    frame.copy(tree);
    if (tree.is_group()) {
      TokenTree group = tree;
      TokenStream contents = group.stream();
      stack.emplace_back(std::move(contents), std::move(group));
    } else {
      frame.out.push_back(tree);
    }
  }
}

std::optional<TokenStream> Expander::run(const MacroCall& call,
                                         TokenStream args, TokenStream input,
                                         bool is_attribute, int depth) {
  const Span call_span = cover(call.call_start, call.call_end);
  const Span report_span =
      is_attribute ? call_span : cover(call.path_start, call.path_end);
  if (depth >= kRecursionLimit) {
    aborted_.push_back({"recursion limit reached while expanding `" +
                            display_name(call.id) + "`",
                        report_span, report_span});
    return std::nullopt;
  }
  Expansion expansion =
      expand_macro(call.id, std::move(args), std::move(input));
  if (expansion.aborted()) {
    aborted_.push_back(
        {std::string(expansion.abort_message()), report_span, report_span});
    return std::nullopt;
  }
  return expand_stream(place_call_site(expansion.tokens(), call_span),
                       depth + 1);
}

Span Expander::cover(Span start, Span end) {
  auto from = map_.locate(start);
  auto to = map_.locate(end);
  if (from && to) {
    return map_.add(from->line, from->column, to->end_line, to->end_column);
  }
  return from ? start : end;
}

TokenStream place_call_site(const TokenStream& stream, Span span) {
  struct Level {
    Level(TokenStream contents, std::optional<TokenTree> of)
        : source(std::move(contents)), group(std::move(of)) {}
    TokenStream source;
    std::optional<TokenTree> group;
    size_t pos = 0;
    Vec<TokenTree> out;
    bool changed = false;
  };
  std::vector<Level> stack;
  stack.emplace_back(stream, std::nullopt);
  while (true) {
    Level& level = stack.back();
    if (level.pos == level.source.size()) {
      if (stack.size() == 1) {
        return level.changed ? TokenStream(std::move(level.out)) : stream;
      }
      TokenTree group = *level.group;
      const bool changed = level.changed || group.span().is_call_site();
      if (changed) {
        group = TokenTree::group(
            group.delimiter(),
            level.changed ? TokenStream(std::move(level.out)) : group.stream(),
            group.span().is_call_site() ? span : group.span());
      }
      stack.pop_back();
      stack.back().out.push_back(std::move(group));
      stack.back().changed |= changed;
      continue;
    }
    const TokenTree& tree = level.source[level.pos++];
    if (tree.is_group()) {
      TokenTree group = tree;
      TokenStream contents = group.stream();
      stack.emplace_back(std::move(contents), std::move(group));
    } else if (tree.span().is_call_site()) {
      level.out.push_back(tree.with_span(span));
      level.changed = true;
    } else {
      level.out.push_back(tree);
    }
  }
}

}  // namespace kalmo::expand
