//! The plain loops that build.rs uses in place of the standard library's
//! string methods read every text as those methods do.

#[path = "../../../cxx_toolchain/text.rs"]
#[allow(dead_code)]
mod text;

const TEXTS: &[&str] = &[
    "",
    " ",
    "/",
    "//",
    ".",
    "..",
    "./",
    "/.",
    "a",
    "a/",
    "a//",
    "a/.",
    "a/./",
    "a/./.",
    "a//b",
    "a/..",
    "./x",
    "../x",
    ".hidden",
    "..x",
    "a.b.c",
    "x.",
    "ccache.exe",
    "/usr/bin/g++",
    "/usr/bin/g++/",
    "/opt/my compiler/clang++-14",
    "dir/.cpp",
    "dir/a.cpp",
    "  spaced  out\t",
    "\u{3000}wide\u{85}",
    "\u{a0}no-break\u{a0}",
    "\tCXXFLAGS -DA=1\n-O2\x0c-g\r",
    "\x0bvertical tab\x0b",
];

#[test]
fn words_and_trimming_read_as_str_does() {
    for text in TEXTS {
        assert_eq!(text::trim(text), text.trim(), "trim of {:?}", text);
        let mut words = Vec::new();
        text::split_words(text, false, &mut words);
        let expected: Vec<&str> = text.split_whitespace().collect();
        assert_eq!(words, expected, "words of {:?}", text);
        let mut ascii_words = Vec::new();
        text::split_words(text, true, &mut ascii_words);
        let expected: Vec<&str> = text.split_ascii_whitespace().collect();
        assert_eq!(ascii_words, expected, "ASCII words of {:?}", text);
    }
}

#[test]
fn has_finds_exactly_the_substrings() {
    for (text, part, expected) in [
        ("x86_64-pc-windows-gnu", "windows", true),
        ("x86_64-unknown-linux-gnu", "windows", false),
        ("abc", "", true),
        ("", "a", false),
        ("ab", "abc", false),
        ("aab", "ab", true),
    ] {
        assert_eq!(text::has(text, part), expected, "{:?} in {:?}", part, text);
        assert_eq!(text.contains(part), expected);
    }
}

#[test]
fn comparisons_read_as_str_does() {
    // Every pair of texts, each also against its own prefixes and suffixes,
    // so that equal lengths, shared beginnings and ends all occur.
    let mut texts: Vec<&str> = TEXTS.to_vec();
    texts.extend([
        "ab",
        "abc",
        "abd",
        "b",
        "-linux-gnu",
        "x86_64-unknown-linux-gnu",
    ]);
    for a in &texts {
        for b in &texts {
            assert_eq!(text::same(a, b), a == b, "{:?} == {:?}", a, b);
            assert_eq!(text::before(a, b), a < b, "{:?} < {:?}", a, b);
            assert_eq!(
                text::begins(a, b),
                a.starts_with(b),
                "{:?} begins with {:?}",
                a,
                b
            );
            assert_eq!(
                text::ends(a, b),
                a.ends_with(b),
                "{:?} ends with {:?}",
                a,
                b
            );
        }
    }
}
