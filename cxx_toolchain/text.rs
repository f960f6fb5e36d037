//! The text operations of the build scripts. Plain loops where the standard
//! library's string methods are generic or inlined (its pattern searchers,
//! `trim`, `contains`), which every build script that calls them compiles
//! again, unoptimised; `Path` for file names, which the standard library
//! has compiled already.

/// The parts one after another.
pub fn join(parts: &[&str]) -> String {
    let mut out = String::new();
    for part in parts {
        out.push_str(part);
    }
    out
}

/// Whether `words` holds `word`.
pub fn listed(words: &[String], word: &str) -> bool {
    for known in words {
        if known == word {
            return true;
        }
    }
    false
}

/// Appends the words of `text`, split at whitespace (ASCII whitespace only
/// when `ascii`), to `out`.
pub fn split_words(text: &str, ascii: bool, out: &mut Vec<String>) {
    let mut word = String::new();
    for c in text.chars() {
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
        Some(name) => name.to_str().unwrap_or(""),
        None => "",
    }
}

/// The file name of `path` without its extension.
pub fn file_stem(path: &str) -> &str {
    match std::path::Path::new(path).file_stem() {
        Some(stem) => stem.to_str().unwrap_or(""),
        None => "",
    }
}

/// `text` without the whitespace around it.
pub fn trim(text: &str) -> &str {
    let (mut start, mut end, mut at) = (text.len(), 0, 0);
    for c in text.chars() {
        if !c.is_whitespace() {
            start = start.min(at);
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
    for flag in flags {
        out.push(flag.to_string());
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
        if &text[start..start + part.len()] == part {
            return true;
        }
        start += 1;
    }
    false
}
