//! The text operations of the build scripts. Plain loops where the standard
//! library's string methods are generic or inlined (its pattern searchers,
//! `trim`, `contains`, `starts_with`, comparisons), which every build script
//! that calls them compiles again, unoptimised; `while` loops over indices,
//! as a `for` loop instantiates the iterator of each type it walks; `Path`
//! for file names, which the standard library has compiled already.

/// The parts one after another.
pub fn join(parts: &[&str]) -> String {
    let mut out = String::new();
    let mut i = 0;
    while i < parts.len() {
        out.push_str(parts[i]);
        i += 1;
    }
    out
}

/// Whether `words` holds `word`.
pub fn listed(words: &[String], word: &str) -> bool {
    let mut i = 0;
    while i < words.len() {
        if same(&words[i], word) {
            return true;
        }
        i += 1;
    }
    false
}

/// Appends the words of `text`, split at whitespace (ASCII whitespace only
/// when `ascii`), to `out`.
pub fn split_words(text: &str, ascii: bool, out: &mut Vec<String>) {
    let mut word = String::new();
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        let space = if ascii {
            c.is_ascii_whitespace()
        } else {
            c.is_whitespace()
        };
        if !space {
            word.push(c);
        } else if !word.is_empty() {
            out.push(word);
            word = String::new();
        }
    }
    if !word.is_empty() {
        out.push(word);
    }
}

/// The file name of `path`, empty where it has none.
pub fn file_name(path: &str) -> &str {
    match std::path::Path::new(path).file_name() {
        Some(name) => match name.to_str() {
            Some(name) => name,
            None => "",
        },
        None => "",
    }
}

/// The file name of `path` without its extension.
pub fn file_stem(path: &str) -> &str {
    match std::path::Path::new(path).file_stem() {
        Some(stem) => match stem.to_str() {
            Some(stem) => stem,
            None => "",
        },
        None => "",
    }
}

/// `text` without the whitespace around it.
pub fn trim(text: &str) -> &str {
    let (mut start, mut end, mut at) = (text.len(), 0, 0);
    let mut chars = text.chars();
    while let Some(c) = chars.next() {
        if !c.is_whitespace() {
            if at < start {
                start = at;
            }
            end = at + c.len_utf8();
        }
        at += c.len_utf8();
    }
    if start < end {
        &text[start..end]
    } else {
        ""
    }
}

/// Appends each of `flags` to `out`.
pub fn push_all(out: &mut Vec<String>, flags: &[&str]) {
    let mut i = 0;
    while i < flags.len() {
        out.push(String::from(flags[i]));
        i += 1;
    }
}

/// Whether `text` contains `part`: a plain loop, as `str::contains` brings
/// the standard library's substring searchers, which every build script
/// that uses them compiles again.
pub fn has(text: &str, part: &str) -> bool {
    has_bytes(text.as_bytes(), part.as_bytes())
}

/// Whether the bytes `text` contain `part`.
pub fn has_bytes(text: &[u8], part: &[u8]) -> bool {
    let mut start = 0;
    while start + part.len() <= text.len() {
        if same_at(text, start, part) {
            return true;
        }
        start += 1;
    }
    false
}

/// Whether `text` holds `part` from byte `at` on (`at` within `text`).
fn same_at(text: &[u8], at: usize, part: &[u8]) -> bool {
    if text.len() - at < part.len() {
        return false;
    }
    let mut i = 0;
    while i < part.len() {
        if text[at + i] != part[i] {
            return false;
        }
        i += 1;
    }
    true
}

/// Whether `a` and `b` are the same text: a plain loop, as `==` on strings
/// brings the standard library's comparisons of each pair of string types
/// compared, compiled again here.
pub fn same(a: &str, b: &str) -> bool {
    a.len() == b.len() && same_at(a.as_bytes(), 0, b.as_bytes())
}

/// Whether `text` begins with `prefix`.
pub fn begins(text: &str, prefix: &str) -> bool {
    same_at(text.as_bytes(), 0, prefix.as_bytes())
}

/// Whether `text` ends with `suffix`.
pub fn ends(text: &str, suffix: &str) -> bool {
    text.len() >= suffix.len()
        && same_at(
            text.as_bytes(),
            text.len() - suffix.len(),
            suffix.as_bytes(),
        )
}

/// Whether `a` comes before `b` in byte order, as `<` orders strings.
pub fn before(a: &str, b: &str) -> bool {
    let (a, b) = (a.as_bytes(), b.as_bytes());
    let mut i = 0;
    while i < a.len() && i < b.len() {
        if a[i] != b[i] {
            return a[i] < b[i];
        }
        i += 1;
    }
    a.len() < b.len()
}
