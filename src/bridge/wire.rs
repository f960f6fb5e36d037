//! The compiler's side of the wire format (`src/bridge/wire_format.h`
//! describes it): levels of the input out, the core's output back in. The
//! output is read in place as the `u32` words the core wrote.
//!
//! This code is compiled without optimisation in every user's build, and
//! runs for every token that crosses, so it does nothing that the core can
//! do instead (the core checks every token it writes) and reads and writes
//! bytes with plain indexing: each call of a standard helper costs far more
//! here than the bytes it handles.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt::{self, Write};

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_LEVEL: u8 = 4;
const TAG_REFERENCE: u8 = 5;

/// The words of an output entry: tag and flags, id, text index (or kept
/// token).
const ENTRY_WORDS: usize = 3;
/// In an entry's first word: a raw identifier, a joint punctuation, a
/// plain string whose text is its value.
const RAW_FLAG: u32 = 1 << 16;
const JOINT_FLAG: u32 = 1 << 16;
const PLAIN_FLAG: u32 = 1 << 16;
/// In a group's first word: it is empty, and no level holds its contents.
const EMPTY_FLAG: u32 = 1 << 16;
/// In the first word of an identifier or literal: the first use of a text
/// used again, whose token is kept, and a later use, which copies it.
const KEEP_FLAG: u32 = 1 << 17;
const COPY_FLAG: u32 = 1 << 18;

/// The entries of `::core::compile_error! { "message" }` as the core would
/// write them, every span `call_site`: the level of the braces, holding the
/// message as a plain string, then the top level; and the entry and text
/// counts before them. The offsets of the texts follow them, then the
/// texts, the message and `ERROR_TEXTS`.
const ERROR_WORDS: [u32; 32] = [
    10,
    3,
    TAG_LEVEL as u32,
    0,
    1,
    TAG_LITERAL as u32 | PLAIN_FLAG,
    0,
    0,
    TAG_PUNCT as u32 | (b':' as u32) << 8 | JOINT_FLAG,
    0,
    0,
    TAG_PUNCT as u32 | (b':' as u32) << 8,
    0,
    0,
    TAG_IDENT as u32,
    0,
    1,
    TAG_PUNCT as u32 | (b':' as u32) << 8 | JOINT_FLAG,
    0,
    0,
    TAG_PUNCT as u32 | (b':' as u32) << 8,
    0,
    0,
    TAG_IDENT as u32,
    0,
    2,
    TAG_PUNCT as u32 | (b'!' as u32) << 8,
    0,
    0,
    TAG_GROUP as u32 | 1 << 8,
    0,
    0,
];
/// The texts of the identifiers of `ERROR_WORDS`.
const ERROR_TEXTS: &[u8] = b"corecompile_error";

/// The texts of a level, written with plain indexing into room made
/// ahead: `len` of the bytes are in use.
struct TextBuffer {
    bytes: Vec<u8>,
    len: usize,
}

/// Texts longer than this are copied as a slice; shorter ones byte by
/// byte, which costs less than the checked helpers of a copy.
const SHORT_TEXT: usize = 16;

impl TextBuffer {
    /// Appends the text of a token: written here directly, rather than
    /// into a string of its own that is then copied.
    fn append_display(&mut self, token: &dyn fmt::Display) {
        let _ = write!(self, "{}", token);
    }
}

impl fmt::Write for TextBuffer {
    fn write_str(&mut self, text: &str) -> fmt::Result {
        let source = text.as_bytes();
        let start = self.len;
        let end = start + source.len();
        if end > self.bytes.len() {
            self.bytes.resize(2 * end, 0);
        }
        let target: &mut [u8] = &mut self.bytes;
        if source.len() > SHORT_TEXT {
            // SAFETY: the bytes from `start` to `end` lie within the
            // buffer, made long enough above, which the text does not
            // overlap.
            unsafe {
                std::ptr::copy_nonoverlapping(
                    source.as_ptr(),
                    target.as_mut_ptr().add(start),
                    source.len(),
                );
            }
        } else {
            let mut i = 0;
            while i < source.len() {
                target[start + i] = source[i];
                i += 1;
            }
        }
        self.len = end;
        Ok(())
    }

    /// Formats straight into the buffer: the default method first looks
    /// for a text known at compile time, which is generated here for
    /// nothing, since a token's text never is.
    fn write_fmt(&mut self, arguments: fmt::Arguments) -> fmt::Result {
        fmt::write(self, arguments)
    }
}

/// A level encoded for the core, kept in words so that its entries are
/// written in place; its texts follow them. The words are reused from
/// level to level, and `size` bytes of them are in use.
pub struct Encoded {
    words: Vec<u32>,
    size: usize,
}

impl Encoded {
    pub fn new() -> Encoded {
        Encoded {
            words: Vec::new(),
            size: 0,
        }
    }

    /// The bytes in use.
    pub fn bytes(&self) -> &[u8] {
        // SAFETY: the words hold at least `size` initialised bytes.
        unsafe { std::slice::from_raw_parts(self.words.as_ptr() as *const u8, self.size) }
    }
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
    /// The texts of the level being encoded, kept for the next level.
    texts: TextBuffer,
}

/// The compiler frees every handle that a macro call holds when the call
/// returns, so the input trees are forgotten rather than dropped one by
/// one, which is a call into the compiler for each group.
impl Drop for InputTrees {
    fn drop(&mut self) {
        // SAFETY: the length only shrinks; the trees are leaked to the
        // compiler's store of this call, which releases them.
        unsafe { self.trees.set_len(0) };
    }
}

impl InputTrees {
    pub fn new() -> InputTrees {
        // Room for the trees of a typical call: an item and a body's ends.
        let mut spans = Vec::with_capacity(64);
        spans.push(Span::call_site());
        InputTrees {
            trees: Vec::with_capacity(64),
            spans,
            texts: TextBuffer {
                bytes: vec![0; 256],
                len: 0,
            },
        }
    }

    /// The contents of input group `origin`, if it is one.
    pub fn group_stream(&self, origin: u32) -> Option<TokenStream> {
        if origin == 0 || origin as usize > self.trees.len() {
            return None;
        }
        match &self.trees.as_slice()[origin as usize - 1] {
            TokenTree::Group(group) => Some(group.stream()),
            _ => None,
        }
    }

    /// Encodes the top level of `stream` into `out`; groups are sent as a
    /// delimiter only, their contents when the core asks for them.
    pub fn encode_level(&mut self, stream: TokenStream, out: &mut Encoded) {
        self.encode(stream, usize::MAX, 0, false, out);
    }

    /// Encodes the number of trees in the top level of `stream`, then a
    /// level of only its first `head` and last `tail` trees, as an outline:
    /// identifiers and literals without their texts, which the core does
    /// not read there.
    pub fn encode_ends(&mut self, stream: TokenStream, head: u32, tail: u32, out: &mut Encoded) {
        self.encode(stream, head as usize, tail as usize, true, out);
    }

    /// Encodes the first `head` and last `tail` trees of the top level of
    /// `stream`, as an `outline` or whole. The trees sent are numbered
    /// first, then encoded in place: one path for every level, whatever the
    /// compiler's iterator knows.
    fn encode(
        &mut self,
        stream: TokenStream,
        head: usize,
        tail: usize,
        outline: bool,
        out: &mut Encoded,
    ) {
        let base = self.trees.len();
        let total = self.number_trees(stream, head, tail);
        let count = self.trees.len() - base;
        let counts = 1 + outline as usize;
        let header = counts + ENTRY_WORDS * count;
        if out.words.len() < header {
            out.words = vec![0u32; 2 * header];
        }
        // Indexing a slice is a bounds test in place; indexing the vector
        // would be a call.
        let words = out.words.as_mut_slice();
        words[0] = total as u32;
        words[counts - 1] = count as u32;
        // SAFETY: the words after the counts hold `count` entries of three,
        // and an entry has the alignment of a `u32`.
        let entries: &mut [[u32; ENTRY_WORDS]] = unsafe {
            std::slice::from_raw_parts_mut(
                words.as_mut_ptr().add(counts) as *mut [u32; ENTRY_WORDS],
                count,
            )
        };
        let trees = self.trees.as_slice();
        let spans = &mut self.spans;
        let texts = &mut self.texts;
        texts.len = 0;
        let mut index = 0;
        while index < count {
            let id = base + index + 1;
            let (head, length) = encode_tree(&trees[id - 1], outline, spans, texts);
            entries[index] = [head, id as u32, length];
            index += 1;
        }
        // The texts follow the entries, in the words after them.
        let needed = header + (texts.len + 3) / 4;
        if out.words.len() < needed {
            let mut words = vec![0u32; 2 * needed];
            // SAFETY: both buffers hold the `header` words.
            unsafe {
                std::ptr::copy_nonoverlapping(out.words.as_ptr(), words.as_mut_ptr(), header)
            };
            out.words = words;
        }
        // SAFETY: the words after the header hold the texts' bytes, and
        // any four bytes are a `u32`.
        unsafe {
            let text_start = (out.words.as_mut_ptr() as *mut u8).add(4 * header);
            std::ptr::copy_nonoverlapping(texts.bytes.as_ptr(), text_start, texts.len);
        }
        out.size = 4 * header + texts.len;
    }

    /// Moves the first `head` and last `tail` trees of the top level of
    /// `stream` into `trees`, numbering them, and returns how many trees
    /// the level has. The trees in between are passed over unread, and
    /// forgotten rather than dropped: dropping a group is a call into the
    /// compiler, which frees them all when the call returns.
    fn number_trees(&mut self, stream: TokenStream, head: usize, tail: usize) -> usize {
        let base = self.trees.len();
        let mut trees = stream.into_iter();
        let (known, exact) = trees.size_hint();
        let exact = match exact {
            Some(count) => count == known,
            None => false,
        };
        if !exact {
            // A compiler whose iterator does not know its length: all the
            // trees are taken, and those between the ends forgotten after.
            while let Some(tree) = trees.next() {
                self.trees.push(tree);
            }
            let total = self.trees.len() - base;
            if total > tail && total - tail > head {
                let kept_from = base + total - tail;
                // SAFETY: the last `tail` trees move down over the trees
                // between the ends, which are forgotten, and the length
                // shrinks to the trees that remain.
                unsafe {
                    let first = self.trees.as_mut_ptr().add(base + head);
                    std::ptr::copy(first.add(kept_from - base - head), first, tail);
                    self.trees.set_len(base + head + tail);
                }
            }
            return total;
        }
        let first = if known < head { known } else { head };
        let rest = known - first;
        let mut skip = if rest > tail { rest - tail } else { 0 };
        let mut taken = 0;
        while taken < first {
            match trees.next() {
                Some(tree) => self.trees.push(tree),
                None => return known,
            }
            taken += 1;
        }
        while skip > 0 {
            // `None` past the end (the count is exact) is forgotten as well.
            std::mem::forget(trees.next());
            skip -= 1;
        }
        while let Some(tree) = trees.next() {
            self.trees.push(tree);
        }
        known
    }

    /// `::core::compile_error! { "message" }` at the call site, written as
    /// the core writes its output and read back by `decode_output`: fixed
    /// tokens that the compiler cannot refuse, and the message as a string
    /// literal made by `Literal::string`.
    pub fn compile_error(&self, message: &str) -> TokenStream {
        let message = message.as_bytes();
        let words = ERROR_WORDS.len() + 4;
        let size = 4 * words + message.len() + ERROR_TEXTS.len();
        let mut words_buffer = vec![0u32; (size + 3) / 4];
        let buffer = words_buffer.as_mut_slice();
        let mut i = 0;
        while i < ERROR_WORDS.len() {
            buffer[i] = ERROR_WORDS[i];
            i += 1;
        }
        // The offsets of the texts: the message, `core`, `compile_error`.
        buffer[words - 3] = message.len() as u32;
        buffer[words - 2] = (message.len() + 4) as u32;
        buffer[words - 1] = (message.len() + ERROR_TEXTS.len()) as u32;
        // SAFETY: the buffer holds `size` bytes, of which the texts take
        // those after the words.
        let bytes = unsafe {
            let bytes = buffer.as_mut_ptr() as *mut u8;
            let texts = bytes.add(4 * words);
            std::ptr::copy_nonoverlapping(message.as_ptr(), texts, message.len());
            std::ptr::copy_nonoverlapping(
                ERROR_TEXTS.as_ptr(),
                texts.add(message.len()),
                ERROR_TEXTS.len(),
            );
            std::slice::from_raw_parts(bytes as *const u8, size)
        };
        match self.decode_output(bytes) {
            Ok(stream) => stream,
            Err(_) => TokenStream::new(),
        }
    }

    /// Rebuilds the core's output without recursion, each level read
    /// straight into its stream. The core checked every token it wrote;
    /// what a corrupt buffer could still hold (counts beyond the buffer, an
    /// id or text index out of range, text that is not UTF-8, a group
    /// without its level or a level without its group) is an error here,
    /// and a token the compiler refuses makes its constructor panic, which
    /// the caller catches. An identifier or literal is made once per text
    /// and copied for its other uses.
    pub fn decode_output(&self, bytes: &[u8]) -> Result<TokenStream, &'static str> {
        if bytes.len() < 12 || bytes.as_ptr() as usize % 4 != 0 {
            return Err("truncated output");
        }
        // SAFETY: the bytes are aligned for `u32`, and the words lie within
        // them; every bit pattern is a `u32`.
        let words: &[u32] =
            unsafe { std::slice::from_raw_parts(bytes.as_ptr() as *const u32, bytes.len() / 4) };
        let count = words[0] as usize;
        let texts = words[1] as usize;
        if count > words.len() / ENTRY_WORDS || texts >= words.len() {
            return Err("truncated output");
        }
        let offsets_at = 2 + ENTRY_WORDS * count;
        let text_start = offsets_at + texts + 1;
        if text_start > words.len() {
            return Err("truncated output");
        }
        // SAFETY: the `count` entries lie within the words (checked above),
        // and an entry is three `u32`s with the alignment of one.
        let entries: &[[u32; ENTRY_WORDS]] = unsafe {
            std::slice::from_raw_parts(words[2..].as_ptr() as *const [u32; ENTRY_WORDS], count)
        };
        let offsets: &[u32] = &words[offsets_at..text_start];
        let text_bytes: &[u8] = &bytes[4 * text_start..];
        let text = match std::str::from_utf8(text_bytes) {
            Ok(text) => text,
            Err(_) => return Err("invalid UTF-8"),
        };
        // Every text lies within the text bytes and starts and ends on a
        // character boundary, checked here once, so that taking one is a
        // slice of it without checks.
        let mut previous = 0;
        let mut i = 0;
        while i < offsets.len() {
            let offset = offsets[i] as usize;
            if offset < previous
                || offset > text_bytes.len()
                || (offset < text_bytes.len() && (text_bytes[offset] as i8) < -0x40)
            {
                return Err("text out of range");
            }
            previous = offset;
            i += 1;
        }
        let mut output = Output {
            entries,
            spans: &self.spans,
            trees: self.trees.as_slice(),
            text,
            offsets,
            made: 0,
            kept: Vec::with_capacity(texts),
            finished: Vec::with_capacity(16),
            error: None,
        };
        // Each level is read straight into a stream, and stacked until the
        // level that holds its group comes.
        let mut at = 0;
        loop {
            let top = at == count || entries[at][0] as u8 != TAG_LEVEL;
            let (start, end) = if top {
                (at, count)
            } else {
                let size = entries[at][2] as usize;
                if size > count - at - 1 {
                    return Err("level beyond the entries");
                }
                (at + 1, at + 1 + size)
            };
            let stream: TokenStream = Level {
                output: &mut output,
                at: start,
                end,
            }
            .collect();
            if let Some(fault) = output.error {
                return Err(fault);
            }
            if top {
                if !output.finished.is_empty() {
                    return Err("unclosed group");
                }
                return Ok(stream);
            }
            output.finished.push(stream);
            at = end;
        }
    }
}

/// Appends the span of `tree` to `spans` and its text to `texts` unless for
/// an `outline`, and returns the first word of its entry and the length of
/// its text.
fn encode_tree(
    tree: &TokenTree,
    outline: bool,
    spans: &mut Vec<Span>,
    texts: &mut TextBuffer,
) -> (u32, u32) {
    let mut length = 0;
    let head = match tree {
        TokenTree::Ident(ident) if outline => {
            spans.push(ident.span());
            TAG_IDENT as u32
        }
        TokenTree::Literal(literal) if outline => {
            spans.push(literal.span());
            TAG_LITERAL as u32
        }
        TokenTree::Ident(ident) => {
            spans.push(ident.span());
            let start = texts.len;
            texts.append_display(ident);
            let end = texts.len;
            let bytes: &mut [u8] = &mut texts.bytes;
            let raw = end > start + 2 && bytes[start] == b'r' && bytes[start + 1] == b'#';
            if raw {
                // The text goes without its `r#`.
                let mut i = start + 2;
                while i < end {
                    bytes[i - 2] = bytes[i];
                    i += 1;
                }
                texts.len = end - 2;
            }
            length = texts.len - start;
            TAG_IDENT as u32 | (raw as u32) << 16
        }
        TokenTree::Punct(punct) => {
            spans.push(punct.span());
            let joint = matches!(punct.spacing(), Spacing::Joint) as u32;
            TAG_PUNCT as u32 | (punct.as_char() as u32 & 0xFF) << 8 | joint << 16
        }
        TokenTree::Literal(literal) => {
            spans.push(literal.span());
            let start = texts.len;
            texts.append_display(literal);
            length = texts.len - start;
            TAG_LITERAL as u32
        }
        TokenTree::Group(group) => {
            spans.push(group.span());
            let delimiter: u32 = match group.delimiter() {
                Delimiter::Parenthesis => 0,
                Delimiter::Brace => 1,
                Delimiter::Bracket => 2,
                Delimiter::None => 3,
            };
            TAG_GROUP as u32 | delimiter << 8
        }
    };
    (head, length as u32)
}

/// The state of reading the core's output.
struct Output<'a> {
    entries: &'a [[u32; ENTRY_WORDS]],
    /// Indexing slices is a bounds test in place; indexing the vectors
    /// would be a call.
    spans: &'a [Span],
    trees: &'a [TokenTree],
    text: &'a str,
    offsets: &'a [u32],
    /// The number of texts made. The core numbers the texts in the order
    /// of their first use, so the first use of a text names the next one.
    made: usize,
    /// The tokens made of texts that the core uses again, in the order they
    /// were made, which its later uses name.
    kept: Vec<TokenTree>,
    /// The levels read whose group has not come yet; a group takes the
    /// topmost.
    finished: Vec<TokenStream>,
    /// The fault that stopped a level early.
    error: Option<&'static str>,
}

/// The trees of one level of the output, entries `at` to `end`, read as
/// the stream that collects them asks for them; a fault ends them early
/// and is left in the output's `error`.
struct Level<'l, 'a> {
    output: &'l mut Output<'a>,
    at: usize,
    end: usize,
}

impl Level<'_, '_> {
    fn fail(&mut self, fault: &'static str) -> Option<TokenTree> {
        self.output.error = Some(fault);
        None
    }
}

impl Iterator for Level<'_, '_> {
    type Item = TokenTree;

    fn size_hint(&self) -> (usize, Option<usize>) {
        let left = self.end - self.at;
        (left, Some(left))
    }

    #[inline(always)]
    fn next(&mut self) -> Option<TokenTree> {
        if self.at == self.end {
            return None;
        }
        let [head, id, index] = self.output.entries[self.at];
        let id = id as usize;
        let index = index as usize;
        self.at += 1;
        let tag = head as u8;
        if tag == TAG_REFERENCE {
            if id == 0 || id > self.output.trees.len() {
                return self.fail("reference out of range");
            }
            return Some(self.output.trees[id - 1].clone());
        }
        if id >= self.output.spans.len() {
            return self.fail("span out of range");
        }
        let span = self.output.spans[id];
        match tag {
            TAG_IDENT | TAG_LITERAL => {
                if head & COPY_FLAG != 0 {
                    if index >= self.output.kept.len() {
                        return self.fail("text out of range");
                    }
                    let mut tree = self.output.kept.as_slice()[index].clone();
                    tree.set_span(span);
                    return Some(tree);
                }
                if index != self.output.made || index + 1 >= self.output.offsets.len() {
                    return self.fail("text out of range");
                }
                self.output.made += 1;
                // SAFETY: the offsets were checked to be in order and on
                // character boundaries of `text`.
                let token_text = unsafe {
                    self.output.text.get_unchecked(
                        self.output.offsets[index] as usize
                            ..self.output.offsets[index + 1] as usize,
                    )
                };
                let tree = if tag == TAG_LITERAL {
                    // `Literal::string` makes a plain string without
                    // having the compiler lex it, which `parse` does.
                    let mut literal = if head & PLAIN_FLAG != 0 {
                        Literal::string(token_text)
                    } else {
                        match token_text.parse::<Literal>() {
                            Ok(literal) => literal,
                            Err(_) => return self.fail("invalid literal"),
                        }
                    };
                    literal.set_span(span);
                    TokenTree::Literal(literal)
                } else if head & RAW_FLAG != 0 {
                    TokenTree::Ident(Ident::new_raw(token_text, span))
                } else {
                    TokenTree::Ident(Ident::new(token_text, span))
                };
                if head & KEEP_FLAG != 0 {
                    self.output.kept.push(tree.clone());
                }
                Some(tree)
            }
            TAG_PUNCT => {
                let spacing = if head & JOINT_FLAG != 0 {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new((head >> 8) as u8 as char, spacing);
                punct.set_span(span);
                Some(TokenTree::Punct(punct))
            }
            TAG_GROUP => {
                let delimiter = match (head >> 8) as u8 {
                    0 => Delimiter::Parenthesis,
                    1 => Delimiter::Brace,
                    2 => Delimiter::Bracket,
                    3 => Delimiter::None,
                    _ => return self.fail("invalid delimiter"),
                };
                let stream = if head & EMPTY_FLAG != 0 {
                    TokenStream::new()
                } else {
                    match self.output.finished.pop() {
                        Some(stream) => stream,
                        None => return self.fail("unbalanced group"),
                    }
                };
                let mut group = Group::new(delimiter, stream);
                group.set_span(span);
                Some(TokenTree::Group(group))
            }
            TAG_LEVEL => self.fail("level inside a level"),
            _ => self.fail("unknown tag"),
        }
    }
}
