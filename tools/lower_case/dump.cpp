// Prints the C++ lower-casing of option names for every code point, in the
// form that `lower_case_table check` compares with Rust's
// `str::to_lowercase`: one line per code point,
//   CODE: LOWER | LOWER | LOWER | LOWER | LOWER
// for the code point alone, then after it a capital sigma, after `A` and
// it a capital sigma, after `A` and a capital sigma, and the same followed
// by `A` (each as hexadecimal code points separated by spaces).

#include <cstdio>
#include <string>

#include "entry/lower_case.h"
#include "tokens/token_arena.h"
#include "tokens/utf8.h"

namespace {

std::string utf8(std::initializer_list<char32_t> codes) {
  kalmo::Text out;
  for (char32_t c : codes) kalmo::append_utf8(out, c);
  return std::string(out.view());
}

// The code points of valid UTF-8 `text` in hexadecimal.
void print_hex(std::string_view text, std::string& line) {
  char buffer[16];
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (i != 0) line += ' ';
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<unsigned>(c));
    line += buffer;
    i += n;
  }
}

}  // namespace

int main() {
  constexpr char32_t kSigma = 0x3A3;
  std::string line;
  char buffer[16];
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // What one code point's calls leave in the arena goes with it.
    kalmo::ArenaScope arena;
    const std::string probes[] = {
        utf8({c}),
        utf8({c, kSigma}),
        utf8({'A', c, kSigma}),
        utf8({'A', kSigma, c}),
        utf8({'A', kSigma, c, 'A'}),
    };
    line.clear();
    std::snprintf(buffer, sizeof buffer, "%X: ", static_cast<unsigned>(c));
    line += buffer;
    for (size_t k = 0; k < 5; ++k) {
      if (k != 0) line += " | ";
      print_hex(kalmo::entry::to_lower_case(probes[k]), line);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
