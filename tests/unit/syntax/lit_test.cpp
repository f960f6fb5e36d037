// Literal classification: kinds, decoded values, suffixes, malformed text.

#include "syntax/lit.h"

#include <gtest/gtest.h>

#include <string>

#include "support/syntax/parse_forms.h"
#include "syntax_test_support.h"

namespace kalmo::syntax {
namespace {

using Kind = Lit::Kind;

// The text goes into a literal token without being lexed, so a case can hold text such as a lone
// minus sign or a string with no closing quote. The span id 7 is checked again in the table test,
// so the two must change together.
Lit classify_text(const std::string& text) {
  return classify_literal(TokenTree::literal(text, Span::from_id(7)));
}

struct LitCase {
  const char* text;
  Kind kind;
  // A std::string with its own length, because a decoded value may contain NUL bytes: b"a\xFF\0"
  // decodes to three bytes, the last of them NUL. A plain C string would end before it.
  std::string value;
  const char* suffix;
};

// Names the case by its source text, not by its bytes.
void PrintTo(const LitCase& c, std::ostream* os) { *os << c.text; }

// Instantiated under the prefix Table, so these cases run as Table/ClassifyLiteral and stay a
// separate suite from the plain tests below that share the name.
class ClassifyLiteral : public ::testing::TestWithParam<LitCase> {};

TEST_P(ClassifyLiteral, KindValueAndSuffix) {
  const LitCase& c = GetParam();
  Lit lit = classify_text(c.text);
  EXPECT_EQ(lit.kind, c.kind) << c.text;
  EXPECT_EQ(lit.value, c.value) << c.text;
  EXPECT_EQ(lit.suffix, c.suffix) << c.text;
  // Decoding leaves the token as written: for `0x10` the value is 16, but the token text is still
  // `0x10`.
  EXPECT_EQ(lit.token.text(), c.text);
  EXPECT_EQ(lit.span(), Span::from_id(7));
}

// What the value column holds depends on the kind: decoded bytes for strings and characters,
// decimal digits for integers, the untouched source for malformed text. Where a letter could be a
// digit or start a suffix, the base decides. In `0x1f32` the f is a hex digit, giving 4096 + 3840
// + 48 + 2 = 7986 and no suffix, while `1f32` is the float 1 with suffix f32 and `0b1f32` fits no
// kind. The explicit lengths 9 and 3 keep the NUL bytes inside the expected strings.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyLiteral,
    ::testing::Values(
        // Strings: escapes resolved, suffix split off.
        LitCase{R"("plain")", Kind::Str, "plain", ""},
        LitCase{R"("a\nb\r\t\\\0\'\"")", Kind::Str,
                std::string("a\nb\r\t\\\0'\"", 9), ""},
        LitCase{R"("\x41\x7F")", Kind::Str, "A\x7F", ""},
        LitCase{R"("\u{48}\u{e9}\u{1F600}\u{1_F600}")", Kind::Str,
                "H\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80", ""},
        LitCase{"\"one \\\n    two\"", Kind::Str, "one two", ""},
        LitCase{"\"line\nbreak\"", Kind::Str, "line\nbreak", ""},
        LitCase{R"("x"suffix)", Kind::Str, "x", "suffix"},
        LitCase{R"(r"raw \n")", Kind::Str, R"(raw \n)", ""},
        LitCase{R"(r#"with "quotes""#)", Kind::Str, R"(with "quotes")", ""},
        LitCase{R"(r##"a "# b"##)", Kind::Str, R"(a "# b)", ""},
        LitCase{R"(r"x"_s)", Kind::Str, "x", "_s"},
        // Byte strings, C strings.
        LitCase{R"(b"a\xFF\0")", Kind::ByteStr, std::string("a\xFF\0", 3), ""},
        LitCase{R"(br#"raw"#)", Kind::ByteStr, "raw", ""},
        LitCase{R"(c"hi\u{e9}")", Kind::CStr, "hi\xC3\xA9", ""},
        LitCase{R"(cr"raw\")", Kind::CStr, R"(raw\)", ""},
        // Bytes and characters.
        LitCase{"b'a'", Kind::Byte, "a", ""},
        LitCase{R"(b'\xFF')", Kind::Byte, "\xFF", ""},
        LitCase{"'x'", Kind::Char, "x", ""},
        LitCase{R"('\'')", Kind::Char, "'", ""},
        LitCase{"'\xC3\xA9'", Kind::Char, "\xC3\xA9", ""},
        LitCase{R"('\u{10FFFF}')", Kind::Char, "\xF4\x8F\xBF\xBF", ""},
        // Integers: base-10 value of any size, separators and suffix split.
        LitCase{"42", Kind::Int, "42", ""}, LitCase{"0", Kind::Int, "0", ""},
        LitCase{"007", Kind::Int, "7", ""},
        LitCase{"1_000_000u64", Kind::Int, "1000000", "u64"},
        LitCase{"0x10", Kind::Int, "16", ""},
        LitCase{"0xFF_u8", Kind::Int, "255", "u8"},
        LitCase{"0x1f32", Kind::Int, "7986", ""},
        LitCase{"0o777", Kind::Int, "511", ""},
        LitCase{"0b1010_1010", Kind::Int, "170", ""},
        LitCase{"0x_1", Kind::Int, "1", ""},
        LitCase{"18446744073709551616", Kind::Int, "18446744073709551616", ""},
        LitCase{"0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", Kind::Int,
                "340282366920938463463374607431768211455", ""},
        LitCase{"1i128", Kind::Int, "1", "i128"},
        // Floats: text without separators, suffix split off.
        LitCase{"1.5", Kind::Float, "1.5", ""},
        LitCase{"1.", Kind::Float, "1.", ""},
        LitCase{"1e10", Kind::Float, "1e10", ""},
        LitCase{"2.5E-3f64", Kind::Float, "2.5E-3", "f64"},
        LitCase{"1_000.000_1", Kind::Float, "1000.0001", ""},
        LitCase{"1e_3", Kind::Float, "1e3", ""},
        LitCase{"1f32", Kind::Float, "1", "f32"},
        LitCase{"5_f64", Kind::Float, "5", "f64"},
        // Malformed: a literal token that fits no kind keeps its text.
        LitCase{"0x", Kind::Unclassified, "0x", ""},
        LitCase{"0b_", Kind::Unclassified, "0b_", ""},
        LitCase{"1e", Kind::Unclassified, "1e", ""},
        LitCase{"2.0e", Kind::Unclassified, "2.0e", ""},
        LitCase{"2em", Kind::Unclassified, "2em", ""},
        LitCase{"0b102", Kind::Unclassified, "0b102", ""},
        LitCase{"0o19", Kind::Unclassified, "0o19", ""},
        LitCase{"0b1f32", Kind::Unclassified, "0b1f32", ""},
        LitCase{"0b101e", Kind::Unclassified, "0b101e", ""},
        LitCase{R"("bad \q escape")", Kind::Unclassified, R"("bad \q escape")",
                ""},
        LitCase{R"("\x80")", Kind::Unclassified, R"("\x80")", ""},
        LitCase{R"("\u{D800}")", Kind::Unclassified, R"("\u{D800}")", ""},
        LitCase{R"("\u{110000}")", Kind::Unclassified, R"("\u{110000}")", ""},
        LitCase{R"("\u{1234567}")", Kind::Unclassified, R"("\u{1234567}")", ""},
        LitCase{R"("\u{_1}")", Kind::Unclassified, R"("\u{_1}")", ""},
        LitCase{R"("\u1234")", Kind::Unclassified, R"("\u1234")", ""},
        LitCase{"\"cr\rhere\"", Kind::Unclassified, "\"cr\rhere\"", ""},
        LitCase{R"(b"\u{41}")", Kind::Unclassified, R"(b"\u{41}")", ""},
        LitCase{"b\"\xC3\xA9\"", Kind::Unclassified, "b\"\xC3\xA9\"", ""},
        LitCase{R"(c"\0")", Kind::Unclassified, R"(c"\0")", ""},
        LitCase{R"(c"\x00")", Kind::Unclassified, R"(c"\x00")", ""},
        LitCase{"'ab'", Kind::Unclassified, "'ab'", ""},
        LitCase{"''", Kind::Unclassified, "''", ""},
        LitCase{"b'\\u{41}'", Kind::Unclassified, "b'\\u{41}'", ""},
        LitCase{R"(r#"unterminated")", Kind::Unclassified,
                R"(r#"unterminated")", ""},
        LitCase{"\"unterminated", Kind::Unclassified, "\"unterminated", ""}));

TEST(ClassifyLiteral, RawStringKeepsEscapesAndIsMarkedRaw) {
  Lit lit = classify_text(R"(r"\n")");
  EXPECT_TRUE(lit.raw);
  EXPECT_EQ(lit.value, "\\n");
  EXPECT_FALSE(classify_text(R"("\n")").raw);
}

// Booleans reach the classifier as identifier tokens, so this test builds them directly instead of
// going through classify_text, which makes literal tokens.
TEST(ClassifyLiteral, TrueAndFalseIdentifiersAreBooleans) {
  Lit t = classify_literal(TokenTree::ident("true", Span::from_id(3)));
  Lit f = classify_literal(TokenTree::ident("false", Span::from_id(4)));
  EXPECT_EQ(t.kind, Kind::Bool);
  EXPECT_TRUE(t.bool_value());
  EXPECT_EQ(f.kind, Kind::Bool);
  EXPECT_FALSE(f.bool_value());
  // A raw `r#true` is an identifier, not a boolean; a string "true" is a
  // string.
  EXPECT_EQ(
      classify_literal(TokenTree::ident("true", Span(), /*raw=*/true)).kind,
      Kind::Unclassified);
  EXPECT_EQ(classify_text("\"true\"").kind, Kind::Str);
}

// The sign is kept apart from the number: `-1i32` gives negative set, the value 1 without a minus
// and the suffix i32. Code that reads value alone therefore loses the sign.
TEST(ClassifyLiteral, MacroMadeNegativeNumbers) {
  Lit i = classify_text("-1i32");
  EXPECT_EQ(i.kind, Kind::Int);
  EXPECT_TRUE(i.negative);
  EXPECT_EQ(i.value, "1");
  EXPECT_EQ(i.suffix, "i32");
  // The magnitude 1 would fit in 64 bits, but a negative literal yields no unsigned value.
  EXPECT_FALSE(i.int_value_u64().has_value());
  Lit f = classify_text("-2.5");
  EXPECT_EQ(f.kind, Kind::Float);
  EXPECT_TRUE(f.negative);
  EXPECT_EQ(classify_text("-").kind, Kind::Unclassified);
}

// The limit is 2^64 - 1 = 18446744073709551615; one more must yield no value instead of wrapping
// round to 0.
TEST(ClassifyLiteral, IntValueFitsInSixtyFourBitsUpToTheMaximum) {
  EXPECT_EQ(classify_text("18446744073709551615").int_value_u64(),
            18446744073709551615ull);
  EXPECT_EQ(classify_text("0xFFFF_FFFF_FFFF_FFFF").int_value_u64(),
            18446744073709551615ull);
  EXPECT_FALSE(
      classify_text("18446744073709551616").int_value_u64().has_value());
  // This number has 20 digits, as many as the maximum, so counting digits would not be enough to
  // refuse it.
  EXPECT_FALSE(
      classify_text("99999999999999999999").int_value_u64().has_value());
  // The base prefix counts and the suffix does not: 1 * 16 + 0 = 16.
  EXPECT_EQ(classify_text("0x10usize").int_value_u64(), 16u);
  EXPECT_FALSE(classify_text("1.0").int_value_u64().has_value());
}

TEST(DigitsToBase10, ConvertsDigitStringsOfAnySize) {
  EXPECT_EQ(digits_to_base10("0", 16), "0");
  // Leading zeros are dropped, but a zero value still keeps one digit, so the result is not empty.
  EXPECT_EQ(digits_to_base10("000", 2), "0");
  EXPECT_EQ(digits_to_base10("ff", 16), "255");
  EXPECT_EQ(digits_to_base10("1" + std::string(100, '0'), 2),
            "1267650600228229401496703205376");  // 2^100
  EXPECT_EQ(digits_to_base10("777", 8), "511");
}

TEST(ParseLit, TakesOneLiteralOrBooleanAndFailsOnAnythingElse) {
  auto lit = parse_source("0x2A", parse_lit);
  ASSERT_TRUE(lit.ok()) << error_message(lit);
  EXPECT_EQ(lit->value, "42");
  EXPECT_TRUE(parse_source("false", parse_lit).ok());
  auto ident = parse_source("flavor", parse_lit);
  EXPECT_EQ(error_message(ident), "expected literal");
  // In source text the minus is a token of its own, so parse_lit meets punctuation first and
  // fails. The negative literals above are single tokens built by hand.
  auto negative = parse_source("-1", parse_lit);
  EXPECT_FALSE(negative.ok());
}

// Both characters start with the byte 0xC3 in UTF-8: é is C3 A9 and × is C3 97. The first byte
// can't tell them apart, so the whole character has to be decoded before its class is checked.
TEST(ClassifyLiteral, ASuffixIsAnIdentifierByTheCompilersClasses) {
  EXPECT_EQ(classify_text("1u\xC3\xA9").suffix, "u\xC3\xA9");
  // × (U+00D7) is no identifier character, though its bytes are above 0x80.
  EXPECT_EQ(classify_text("1u\xC3\x97").kind, Kind::Unclassified);
  // The same rule holds after a closing quote, and one bad suffix character leaves the whole token
  // unclassified.
  EXPECT_EQ(classify_text("\"x\"\xC3\x97").kind, Kind::Unclassified);
}

}  // namespace
}  // namespace kalmo::syntax
