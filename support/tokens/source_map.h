#pragma once

// Where lexed tokens came from: one record per span the lexer hands out.

#include <cstdint>

#include "tokens/optional.h"
#include "tokens/span.h"
#include "tokens/str.h"
#include "tokens/vec.h"

namespace kalmo {

class SourceMap {
 public:
  // A position range in characters, 1-based; the end is the position just
  // after the last character of the token.
  struct Location {
    Str file;
    uint32_t line = 0;
    uint32_t column = 0;
    uint32_t end_line = 0;
    uint32_t end_column = 0;
  };

  // Spans are numbered from `first_id` upwards (never 0, the call site).
  explicit SourceMap(Str file_name, uint32_t first_id = 1);
  SourceMap(const SourceMap&) = delete;
  SourceMap& operator=(const SourceMap&) = delete;

  Str file_name() const { return {file_name_.data(), file_name_.size()}; }

  // Keeps a copy of the text that the following spans point into. Lexing
  // through `lex` does this; a map holds one text at a time, and spans made
  // for an earlier text keep their locations.
  void set_text(Str text);
  Str text() const { return {text_.data(), text_.size()}; }

  // A new span for the given range of the current text.
  Span add(uint32_t line, uint32_t column, uint32_t end_line,
           uint32_t end_column);

  // The location of a span made by this map, or nothing for other spans.
  Optional<Location> locate(Span span) const;
  // The first span made by this map that starts at `line`:`column`.
  Optional<Span> span_starting_at(uint32_t line, uint32_t column) const;

  // Line `line` (1-based) of the current text without its line break;
  // empty past the end.
  Str line_text(uint32_t line) const;
  // One more than the id of the newest span; spans made from now on start
  // here.
  uint32_t next_id() const {
    return first_id_ + static_cast<uint32_t>(records_.size());
  }
  uint32_t line_count() const {
    return static_cast<uint32_t>(line_starts_.size());
  }

 private:
  struct Record {
    uint32_t line, column, end_line, end_column;
  };

  // Owned, unlike tokens: a map outlives the arena scopes of its uses.
  Vec<char> file_name_;
  Vec<char> text_;
  Vec<size_t> line_starts_;
  Vec<Record> records_;
  uint32_t first_id_;
};

}  // namespace kalmo
