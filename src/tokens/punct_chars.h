#pragma once

// The characters that stand alone as punctuation tokens. `'` is not among
// them: it only appears as part of a lifetime or a character literal.

namespace kalmo {

constexpr bool is_punct_char(unsigned char c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

}  // namespace kalmo
