#include "entry/lower_case.h"

#include <cstddef>
#include <cstdint>

#include "entry/lower_case_table.h"
#include "tokens/inline_once.h"
#include "tokens/token_arena.h"
#include "tokens/utf8.h"

namespace kalmo::entry {

namespace {

namespace table = lower_case_table;

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// What `decode` gives for a sequence that is not well formed: no code
// point is this large.
constexpr char32_t kNotDecoded = 0xFFFFFFFF;

// Decodes one well-formed UTF-8 sequence at `text[i]`; advances `i`.
char32_t decode(Str text, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  size_t length;
  char32_t code;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return kNotDecoded;
  }
  if (i + length > text.size()) return kNotDecoded;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return kNotDecoded;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMinimum[length] || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return kNotDecoded;
  }
  i += length;
  return code;
}

// The number of ranges of `table` (sorted by `first`) that start at or
// before `c`, by binary search: the last of them is the one that may hold
// `c`.
template <typename Range, size_t N>
KALMO_INLINE_ONCE size_t ranges_from_or_before(const Range (&table)[N],
                                               char32_t c) {
  size_t low = 0, high = N;
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (c < table[mid].first) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// The lower case of `c` when it is one code point.
KALMO_INLINE_ONCE char32_t lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  size_t runs = ranges_from_or_before(table::kRuns, c);
  if (runs == 0) return c;
  const table::Run* run = &table::kRuns[runs - 1];
  if (c > run->last || (run->every_other && (c - run->first) % 2 != 0)) {
    return c;
  }
  return static_cast<char32_t>(static_cast<int32_t>(c) + run->delta);
}

KALMO_INLINE_ONCE uint8_t sigma_class(char32_t c) {
  size_t ranges = ranges_from_or_before(table::kClasses, c);
  if (ranges == 0) return 0;
  const table::ClassRange& range = table::kClasses[ranges - 1];
  return c <= range.last ? range.cls : 0;
}

// Whether the first code point of the `count` of `codes` from `from` on in
// direction `forward`, past the case-ignorable ones, is cased.
bool cased_past_ignorable(const char32_t* codes, size_t count, size_t from,
                          bool forward) {
  size_t k = from;
  while (forward ? k < count : k > 0) {
    char32_t c = forward ? codes[k++] : codes[--k];
    uint8_t cls = sigma_class(c);
    if (cls != table::kCaseIgnorable) return cls == table::kCased;
  }
  return false;
}

}  // namespace

Str to_lower_case(Str text) {
  // Decode first, into the arena that the result goes to as well: the
  // final sigma rule looks at both neighbours. A code point takes at least
  // one byte of `text`.
  char32_t* codes = static_cast<char32_t*>(
      current_arena().allocate(text.size() * sizeof(char32_t)));
  size_t count = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t code = decode(text, i);
    if (code == kNotDecoded) return text;
    codes[count++] = code;
  }
  Text out;
  for (size_t k = 0; k < count; ++k) {
    char32_t c = codes[k];
    if (c == kCapitalSigma) {
      // A capital sigma that ends a word becomes the final form.
      bool final = cased_past_ignorable(codes, count, k, /*forward=*/false) &&
                   !cased_past_ignorable(codes, count, k + 1, /*forward=*/true);
      append_utf8(out, final ? kFinalSigma : kSmallSigma);
      continue;
    }
    const table::Long* long_form = nullptr;
    for (const table::Long& l : table::kLong) {
      if (l.code == c) {
        long_form = &l;
        break;
      }
    }
    if (c >= 0x80 && long_form != nullptr) {
      for (char32_t l : long_form->lower) {
        if (l != 0) append_utf8(out, l);
      }
      continue;
    }
    append_utf8(out, lower(c));
  }
  return out.view();
}

}  // namespace kalmo::entry
