#include "entry/lower_case.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "tokens/utf8.h"

namespace kalmo::entry {

namespace {

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// Decodes one well-formed UTF-8 sequence at `text[i]`; advances `i`.
std::optional<char32_t> decode(std::string_view text, size_t& i) {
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
    return std::nullopt;
  }
  if (i + length > text.size()) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kMinimum[length] || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  i += length;
  return code;
}

bool in(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

// Pairs where the capital letter is the even (or odd) code point of the
// pair and the small letter the next one.
bool capital_of_pair(char32_t c, char32_t first, char32_t last,
                     bool capital_is_even) {
  return in(c, first, last) && ((c % 2 == 0) == capital_is_even);
}

// The simple lower-case mapping of one code point within the covered
// blocks (U+0130 is handled by the caller: its full mapping is two code
// points). Code points without a mapping map to themselves.
char32_t lower(char32_t c) {
  if (in(c, 'A', 'Z')) return c + 0x20;
  if (c < 0x80) return c;
  // Latin-1 Supplement.
  if (in(c, 0x00C0, 0x00DE) && c != 0x00D7) return c + 0x20;
  // Latin Extended-A.
  if (capital_of_pair(c, 0x0100, 0x012F, true)) return c + 1;
  if (capital_of_pair(c, 0x0132, 0x0137, true)) return c + 1;
  if (capital_of_pair(c, 0x0139, 0x0148, false)) return c + 1;
  if (capital_of_pair(c, 0x014A, 0x0177, true)) return c + 1;
  if (c == 0x0178) return 0x00FF;
  if (capital_of_pair(c, 0x0179, 0x017E, false)) return c + 1;
  // Greek and Coptic.
  if (c == 0x0370 || c == 0x0372 || c == 0x0376) return c + 1;
  if (c == 0x037F) return 0x03F3;
  if (c == 0x0386) return 0x03AC;
  if (in(c, 0x0388, 0x038A)) return c + 0x25;
  if (c == 0x038C) return 0x03CC;
  if (in(c, 0x038E, 0x038F)) return c + 0x3F;
  if (in(c, 0x0391, 0x03AB) && c != 0x03A2) return c + 0x20;
  if (c == 0x03CF) return 0x03D7;
  if (capital_of_pair(c, 0x03D8, 0x03EF, true)) return c + 1;
  if (c == 0x03F4) return 0x03B8;
  if (c == 0x03F7 || c == 0x03FA) return c + 1;
  if (c == 0x03F9) return 0x03F2;
  if (in(c, 0x03FD, 0x03FF)) return c - 0x82;
  // Cyrillic.
  if (in(c, 0x0400, 0x040F)) return c + 0x50;
  if (in(c, 0x0410, 0x042F)) return c + 0x20;
  if (capital_of_pair(c, 0x0460, 0x0481, true)) return c + 1;
  if (capital_of_pair(c, 0x048A, 0x04BF, true)) return c + 1;
  if (c == 0x04C0) return 0x04CF;
  if (capital_of_pair(c, 0x04C1, 0x04CE, false)) return c + 1;
  if (capital_of_pair(c, 0x04D0, 0x052F, true)) return c + 1;
  return c;
}

// Whether `c` is a letter with case, within the covered blocks; used by the
// final sigma rule.
bool is_cased(char32_t c) {
  if (in(c, 'A', 'Z') || in(c, 'a', 'z')) return true;
  if (c == 0x00AA || c == 0x00B5 || c == 0x00BA) return true;
  if (in(c, 0x00C0, 0x024F)) {
    return c != 0x00D7 && c != 0x00F7 && c != 0x01BB && !in(c, 0x01C0, 0x01C3);
  }
  if (in(c, 0x0370, 0x03FF)) {
    return c != 0x0374 && c != 0x0375 && c != 0x037E && c != 0x0384 &&
           c != 0x0385 && c != 0x0387 && c != 0x03F6 &&
           !in(c, 0x0378, 0x0379) && !in(c, 0x0380, 0x0383) && c != 0x038B &&
           c != 0x038D && c != 0x03A2;
  }
  if (in(c, 0x0400, 0x052F)) return !in(c, 0x0482, 0x0489);
  return false;
}

// Combining marks, which the final sigma rule looks through.
bool is_case_ignorable(char32_t c) {
  return in(c, 0x0300, 0x036F) || in(c, 0x0483, 0x0489);
}

}  // namespace

std::string to_lower_case(std::string_view text) {
  // Decode first: the final sigma rule looks at both neighbours.
  std::vector<char32_t> codes;
  codes.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    std::optional<char32_t> code = decode(text, i);
    if (!code) return std::string(text);
    codes.push_back(*code);
  }
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < codes.size(); ++k) {
    char32_t c = codes[k];
    if (c == 0x0130) {
      // Capital I with dot above: `i` followed by a combining dot above.
      append_utf8(out, 'i');
      append_utf8(out, 0x0307);
    } else if (c == kCapitalSigma) {
      // A capital sigma that ends a word becomes the final form.
      size_t before = k;
      while (before > 0 && is_case_ignorable(codes[before - 1])) --before;
      size_t after = k + 1;
      while (after < codes.size() && is_case_ignorable(codes[after])) ++after;
      bool after_letter = before > 0 && is_cased(codes[before - 1]);
      bool before_letter = after < codes.size() && is_cased(codes[after]);
      append_utf8(out,
                  after_letter && !before_letter ? kFinalSigma : kSmallSigma);
    } else {
      append_utf8(out, lower(c));
    }
  }
  return out;
}

}  // namespace kalmo::entry
