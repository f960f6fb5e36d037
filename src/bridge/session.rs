//! One macro call across the C ABI (`src/bridge/c_abi.h`): the input is
//! sent a level at a time, group contents on the core's request, and the
//! answer becomes tokens, or a compile error when it cannot.

use crate::wire::InputTrees;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ffi::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};

#[repr(C)]
struct KalmoBuffer {
    data: *mut u8,
    size: usize,
}

type LoadGroup = extern "C" fn(*mut c_void, u32, u32, u32, *mut *const u8, *mut usize) -> i32;

/// `head` of a request for a group's whole level.
const WHOLE_LEVEL: u32 = u32::MAX;

/// Set in the macro number to ask again for the annotated function alone,
/// when the first answer could not be built.
const FALLBACK: u32 = 1 << 31;

/// The macros that are handed a function: `main`, `main_rt`, `test` and
/// `test_rt`, numbered from 0.
const FUNCTION_MACROS: u32 = 4;

extern "C" {
    fn kalmo_macros_expand(
        macro_index: u32,
        args: *const u8,
        args_size: usize,
        input: *const u8,
        input_size: usize,
        context: *mut c_void,
        load_group: LoadGroup,
        out: *mut KalmoBuffer,
    ) -> i32;
    fn kalmo_macros_free(buffer: KalmoBuffer);
}

const STATUS_TOKENS: i32 = 0;
const STATUS_ABORT: i32 = 1;
const STATUS_OUT_OF_MEMORY: i32 = 3;

/// What the core may ask for during a call: the input trees, and the
/// buffer that holds the latest group level it asked for.
struct Session {
    inputs: InputTrees,
    scratch: Vec<u8>,
}

/// The core's answer to one call, released when dropped.
struct Answer {
    status: i32,
    buffer: KalmoBuffer,
}

impl Answer {
    fn bytes(&self) -> &[u8] {
        if self.buffer.data.is_null() {
            return &[];
        }
        // SAFETY: the core hands over `size` initialised bytes at `data`,
        // which stay until `kalmo_macros_free`.
        unsafe { std::slice::from_raw_parts(self.buffer.data, self.buffer.size) }
    }
}

impl Drop for Answer {
    fn drop(&mut self) {
        let buffer = KalmoBuffer {
            data: self.buffer.data,
            size: self.buffer.size,
        };
        // SAFETY: the buffer came from `kalmo_macros_expand` and is
        // released once.
        unsafe { kalmo_macros_free(buffer) };
    }
}

/// Called by the core for the contents of an input group: its whole level,
/// or only its first and last trees.
extern "C" fn load_group(
    context: *mut c_void,
    origin: u32,
    head: u32,
    tail: u32,
    data: *mut *const u8,
    size: *mut usize,
) -> i32 {
    let result = catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `context` is the `Session` that `expand` lends for the call.
        let session = unsafe { &mut *(context as *mut Session) };
        let stream = match session.inputs.group_stream(origin) {
            Some(stream) => stream,
            None => return -1,
        };
        let mut scratch = std::mem::take(&mut session.scratch);
        if head == WHOLE_LEVEL {
            session.inputs.encode_level(stream, &mut scratch);
        } else {
            session.inputs.encode_ends(stream, head, tail, &mut scratch);
        }
        session.scratch = scratch;
        // SAFETY: the core passes valid out-pointers.
        unsafe {
            *data = session.scratch.as_ptr();
            *size = session.scratch.len();
        }
        0
    }));
    result.unwrap_or(-1)
}

/// Runs macro `index` of the core's table and converts its answer back.
///
/// An output that cannot be built (a token the compiler refuses, or a
/// panic while building it) becomes one compile error at the call site,
/// after the annotated function as the core expands it for rejected
/// arguments, so that no follow-up errors appear. A panic of `proc_macro`
/// while a macro runs is reported only through its unwinding: the compiler
/// does not print it, so catching it leaves no trace.
pub fn expand(index: u32, args: TokenStream, input: TokenStream) -> TokenStream {
    let mut session = Session {
        inputs: InputTrees::new(),
        scratch: Vec::new(),
    };
    let mut args_bytes = Vec::new();
    let mut input_bytes = Vec::new();
    session.inputs.encode_level(args, &mut args_bytes);
    session.inputs.encode_level(input, &mut input_bytes);
    let answer = call_core(index, &args_bytes, &input_bytes, &mut session);
    let message = match answer.status {
        STATUS_TOKENS => match build(&session, answer.bytes()) {
            Ok(stream) => return stream,
            Err(fault) => format!("kalmo_macros: internal error: malformed output ({})", fault),
        },
        STATUS_ABORT => panic!("{}", String::from_utf8_lossy(answer.bytes())),
        STATUS_OUT_OF_MEMORY => "kalmo_macros: out of memory".to_string(),
        _ => String::from_utf8_lossy(answer.bytes()).into_owned(),
    };
    let status = answer.status;
    drop(answer);
    let mut output = TokenStream::new();
    if index < FUNCTION_MACROS && status != STATUS_OUT_OF_MEMORY {
        let answer = call_core(index | FALLBACK, &args_bytes, &input_bytes, &mut session);
        if answer.status == STATUS_TOKENS {
            output = build(&session, answer.bytes()).unwrap_or_default();
        }
    }
    output.extend(compile_error(&message));
    output
}

/// Rebuilds the core's output, catching a panic of the compiler's
/// constructors.
fn build(session: &Session, bytes: &[u8]) -> Result<TokenStream, &'static str> {
    catch_unwind(AssertUnwindSafe(|| session.inputs.decode_output(bytes)))
        .unwrap_or(Err("a token the compiler refused"))
}

/// One call of the core.
fn call_core(index: u32, args: &[u8], input: &[u8], session: &mut Session) -> Answer {
    let mut buffer = KalmoBuffer {
        data: std::ptr::null_mut(),
        size: 0,
    };
    // SAFETY: the buffers and the session outlive the call, and the core
    // never throws across it.
    let status = unsafe {
        kalmo_macros_expand(
            index,
            args.as_ptr(),
            args.len(),
            input.as_ptr(),
            input.len(),
            session as *mut Session as *mut c_void,
            load_group,
            &mut buffer,
        )
    };
    Answer { status, buffer }
}

/// `::core::compile_error! { "message" }` at the call site, built only of
/// tokens that cannot be refused.
fn compile_error(message: &str) -> TokenStream {
    let span = Span::call_site();
    let punct = |c, spacing| TokenTree::from(Punct::new(c, spacing));
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut braces = Group::new(Delimiter::Brace, TokenTree::from(literal).into());
    braces.set_span(span);
    let mut trees = vec![
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        Ident::new("core", span).into(),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        Ident::new("compile_error", span).into(),
        punct('!', Spacing::Alone),
    ];
    for tree in &mut trees {
        tree.set_span(span);
    }
    trees.push(braces.into());
    trees.into_iter().collect()
}
