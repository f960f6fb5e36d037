/*
 * Numbers spans in sequence and turns them back into positions. An id is `first_id_` plus the
 * index of its record, so a lookup is a subtraction and a bounds check. Replacing the text
 * rebuilds the line table but leaves the records alone, which is why older spans still resolve.
 */
#include "support/tokens/source_map.h"

#include <utility>

namespace kalmo {

SourceMap::SourceMap(Str file_name, uint32_t first_id)
    : first_id_(first_id == 0 ? 1 : first_id) {
  file_name_.assign(file_name.data(), file_name.data() + file_name.size());
  set_text({});
}

void SourceMap::set_text(Str text) {
  text_.assign(text.data(), text.data() + text.size());
  line_starts_.clear();
  line_starts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i) {
    // For "a\nb" the starts are 0 and 2; a final line break adds an empty last line.
    if (text_[i] == '\n') line_starts_.push_back(i + 1);
  }
}

Span SourceMap::add(uint32_t line, uint32_t column, uint32_t end_line,
                    uint32_t end_column) {
  records_.push_back({line, column, end_line, end_column});
  return Span::from_id(first_id_ + static_cast<uint32_t>(records_.size() - 1));
}

Optional<SourceMap::Location> SourceMap::locate(Span span) const {
  // Checked before the subtraction, which would wrap around for a smaller id.
  if (span.id() < first_id_) return nullopt;
  size_t index = span.id() - first_id_;
  if (index >= records_.size()) return nullopt;
  const Record& r = records_[index];
  return Location{file_name(), r.line, r.column, r.end_line, r.end_column};
}

Optional<Span> SourceMap::span_starting_at(uint32_t line,
                                           uint32_t column) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].line == line && records_[i].column == column) {
      return Span::from_id(first_id_ + static_cast<uint32_t>(i));
    }
  }
  return nullopt;
}

Str SourceMap::line_text(uint32_t line) const {
  if (line == 0 || line > line_starts_.size()) return {};
  size_t start = line_starts_[line - 1];
  // Stops before the line break; the last line has none and runs to the end of the text.
  size_t end =
      line < line_starts_.size() ? line_starts_[line] - 1 : text_.size();
  Str text = this->text();
  Str result = text.substr(start, end - start);
  if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
  return result;
}

}  // namespace kalmo
