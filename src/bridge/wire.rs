//! The compiler's side of the wire format (`src/bridge/wire_format.h`
//! describes it): levels of the input out, the core's output back in.
//!
//! This code is compiled without optimisation in every user's build, and
//! runs for every token that crosses, so it does nothing that the core can
//! do instead (the core checks every token it writes) and reads and writes
//! bytes with plain indexing: each call of a standard helper costs far more
//! here than the bytes it handles.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

pub const TAG_IDENT: u8 = 0;
pub const TAG_PUNCT: u8 = 1;
pub const TAG_LITERAL: u8 = 2;
pub const TAG_GROUP: u8 = 3;
pub const TAG_GROUP_CLOSE: u8 = 4;
pub const TAG_REFERENCE: u8 = 5;

/// The little-endian `u32` at `$at` of `$bytes`, which the caller has
/// bounds-checked; a macro, so that it costs no call.
macro_rules! le32 {
    ($bytes:expr, $at:expr) => {
        $bytes[$at] as u32
            | ($bytes[$at + 1] as u32) << 8
            | ($bytes[$at + 2] as u32) << 16
            | ($bytes[$at + 3] as u32) << 24
    };
}

/// The input trees of one call, numbered from 1 in the order they were
/// sent. A tree's number is its span and its handle: the core names it to
/// borrow its span or to hand it back unchanged.
pub struct InputTrees {
    trees: Vec<TokenTree>,
    /// `spans[n]` is the span of tree `n`, taken as the tree is sent (a
    /// tree carries its span, so this asks the compiler nothing); `spans[0]`
    /// is `call_site`.
    spans: Vec<Span>,
}

impl InputTrees {
    pub fn new() -> InputTrees {
        InputTrees {
            trees: Vec::new(),
            spans: vec![Span::call_site()],
        }
    }

    /// The contents of input group `origin`, if it is one.
    pub fn group_stream(&self, origin: u32) -> Option<TokenStream> {
        let index = (origin as usize).wrapping_sub(1);
        if index >= self.trees.len() {
            return None;
        }
        match &self.trees[index] {
            TokenTree::Group(group) => Some(group.stream()),
            _ => None,
        }
    }

    /// Encodes the top level of `stream` into `out`; groups are sent as a
    /// delimiter only, their contents when the core asks for them.
    pub fn encode_level(&mut self, stream: TokenStream, out: &mut Vec<u8>) {
        out.clear();
        out.extend_from_slice(&[0; 4]);
        let mut count: u32 = 0;
        for tree in stream {
            self.encode_tree(tree, out);
            count += 1;
        }
        put_count(out, 0, count);
    }

    /// Encodes the number of trees in the top level of `stream`, then a
    /// level of only its first `head` and last `tail` trees.
    pub fn encode_ends(&mut self, stream: TokenStream, head: u32, tail: u32, out: &mut Vec<u8>) {
        out.clear();
        out.extend_from_slice(&[0; 8]);
        let trees = stream.into_iter();
        let (total, exact) = trees.size_hint();
        if exact == Some(total) {
            let first = total.min(head as usize);
            let last_from = total - (total - first).min(tail as usize);
            let mut index = 0;
            for tree in trees {
                if index < first || index >= last_from {
                    self.encode_tree(tree, out);
                }
                index += 1;
            }
            put_count(out, 0, total as u32);
            put_count(out, 4, (first + total - last_from) as u32);
        } else {
            // A compiler whose iterator does not know its length.
            let all: Vec<TokenTree> = trees.collect();
            let total = all.len();
            let first = total.min(head as usize);
            let last_from = total - (total - first).min(tail as usize);
            let mut index = 0;
            for tree in all {
                if index < first || index >= last_from {
                    self.encode_tree(tree, out);
                }
                index += 1;
            }
            put_count(out, 0, total as u32);
            put_count(out, 4, (first + total - last_from) as u32);
        }
    }

    /// Numbers `tree` and appends it to a level: one `extend_from_slice`
    /// per fixed header and one per text.
    fn encode_tree(&mut self, tree: TokenTree, out: &mut Vec<u8>) {
        let id = self.trees.len() as u32 + 1;
        let i = [
            id as u8,
            (id >> 8) as u8,
            (id >> 16) as u8,
            (id >> 24) as u8,
        ];
        match &tree {
            TokenTree::Ident(ident) => {
                self.spans.push(ident.span());
                let text = ident.to_string();
                let bytes = text.as_bytes();
                let raw = bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#';
                let n = bytes.len() as u32 - if raw { 2 } else { 0 };
                out.extend_from_slice(&[
                    TAG_IDENT,
                    i[0],
                    i[1],
                    i[2],
                    i[3],
                    raw as u8,
                    n as u8,
                    (n >> 8) as u8,
                    (n >> 16) as u8,
                    (n >> 24) as u8,
                ]);
                if raw {
                    out.extend_from_slice(&bytes[2..]);
                } else {
                    out.extend_from_slice(bytes);
                }
            }
            TokenTree::Punct(punct) => {
                self.spans.push(punct.span());
                let joint = (punct.spacing() == Spacing::Joint) as u8;
                out.extend_from_slice(&[
                    TAG_PUNCT,
                    i[0],
                    i[1],
                    i[2],
                    i[3],
                    punct.as_char() as u8,
                    joint,
                ]);
            }
            TokenTree::Literal(literal) => {
                self.spans.push(literal.span());
                let text = literal.to_string();
                let n = text.len() as u32;
                out.extend_from_slice(&[
                    TAG_LITERAL,
                    i[0],
                    i[1],
                    i[2],
                    i[3],
                    n as u8,
                    (n >> 8) as u8,
                    (n >> 16) as u8,
                    (n >> 24) as u8,
                ]);
                out.extend_from_slice(text.as_bytes());
            }
            TokenTree::Group(group) => {
                self.spans.push(group.span());
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => 0,
                    Delimiter::Brace => 1,
                    Delimiter::Bracket => 2,
                    Delimiter::None => 3,
                };
                out.extend_from_slice(&[TAG_GROUP, i[0], i[1], i[2], i[3], delimiter]);
            }
        }
        self.trees.push(tree);
    }

    /// Rebuilds the core's output without recursion. The core checked every
    /// token it wrote; what a corrupt buffer could still hold (a field cut
    /// short, an id out of range, text that is not UTF-8, an unbalanced
    /// group) is an error here, and a token the compiler refuses makes its
    /// constructor panic, which the caller catches.
    pub fn decode_output(&self, bytes: &[u8]) -> Result<TokenStream, &'static str> {
        let size = bytes.len();
        let spans = &self.spans;
        let mut stack: Vec<(Delimiter, Span, Vec<TokenTree>)> = Vec::new();
        let mut current: Vec<TokenTree> = Vec::new();
        let mut pos = 0;
        while pos < size {
            let tag = bytes[pos];
            if tag == TAG_GROUP_CLOSE {
                pos += 1;
                let (delimiter, span, parent) = match stack.pop() {
                    Some(open) => open,
                    None => return Err("unbalanced group"),
                };
                let inner: TokenStream = std::mem::replace(&mut current, parent)
                    .into_iter()
                    .collect();
                let mut group = Group::new(delimiter, inner);
                group.set_span(span);
                current.push(TokenTree::Group(group));
                continue;
            }
            // Every other entry starts with a tag and a u32 and has at most
            // five more fixed bytes.
            if size - pos < 5 {
                return Err("truncated output");
            }
            let id = le32!(bytes, pos + 1) as usize;
            if tag == TAG_REFERENCE {
                pos += 5;
                if id == 0 || id > self.trees.len() {
                    return Err("reference out of range");
                }
                current.push(self.trees[id - 1].clone());
                continue;
            }
            if id >= spans.len() {
                return Err("span out of range");
            }
            let span = spans[id];
            match tag {
                TAG_IDENT => {
                    if size - pos < 10 {
                        return Err("truncated output");
                    }
                    let raw = bytes[pos + 5] != 0;
                    let len = le32!(bytes, pos + 6) as usize;
                    pos += 10;
                    let text = text_at(bytes, pos, len)?;
                    pos += len;
                    let ident = if raw {
                        Ident::new_raw(text, span)
                    } else {
                        Ident::new(text, span)
                    };
                    current.push(TokenTree::Ident(ident));
                }
                TAG_PUNCT => {
                    if size - pos < 7 {
                        return Err("truncated output");
                    }
                    let spacing = if bytes[pos + 6] != 0 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    };
                    let mut punct = Punct::new(bytes[pos + 5] as char, spacing);
                    pos += 7;
                    punct.set_span(span);
                    current.push(TokenTree::Punct(punct));
                }
                TAG_LITERAL => {
                    if size - pos < 9 {
                        return Err("truncated output");
                    }
                    let len = le32!(bytes, pos + 5) as usize;
                    pos += 9;
                    let text = text_at(bytes, pos, len)?;
                    pos += len;
                    let mut literal = match plain_string_value(text) {
                        Some(value) => Literal::string(value),
                        None => match text.parse::<Literal>() {
                            Ok(literal) => literal,
                            Err(_) => return Err("invalid literal"),
                        },
                    };
                    literal.set_span(span);
                    current.push(TokenTree::Literal(literal));
                }
                TAG_GROUP => {
                    if size - pos < 6 {
                        return Err("truncated output");
                    }
                    let delimiter = match bytes[pos + 5] {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        _ => return Err("invalid delimiter"),
                    };
                    pos += 6;
                    stack.push((delimiter, span, std::mem::take(&mut current)));
                }
                _ => return Err("unknown tag"),
            }
        }
        if !stack.is_empty() {
            return Err("unclosed group");
        }
        Ok(current.into_iter().collect())
    }
}

/// Writes `count` over the four bytes at `at`.
fn put_count(out: &mut [u8], at: usize, count: u32) {
    out[at] = count as u8;
    out[at + 1] = (count >> 8) as u8;
    out[at + 2] = (count >> 16) as u8;
    out[at + 3] = (count >> 24) as u8;
}

/// The `len` bytes at `at` as text.
fn text_at(bytes: &[u8], at: usize, len: usize) -> Result<&str, &'static str> {
    if bytes.len() - at < len {
        return Err("truncated output");
    }
    std::str::from_utf8(&bytes[at..at + len]).map_err(|_| "invalid UTF-8")
}

/// The value of a string literal whose characters all stand for themselves
/// (printable ASCII other than `\\`, `"` and `'`): `Literal::string` makes
/// the same token from it without having the compiler lex the text, which
/// `parse` does for every literal.
fn plain_string_value(text: &str) -> Option<&str> {
    let bytes = text.as_bytes();
    let n = bytes.len();
    if n < 2 || bytes[0] != b'"' || bytes[n - 1] != b'"' {
        return None;
    }
    let mut i = 1;
    while i < n - 1 {
        let b = bytes[i];
        if b < b' ' || b > b'~' || b == b'\\' || b == b'"' || b == b'\'' {
            return None;
        }
        i += 1;
    }
    Some(&text[1..n - 1])
}
