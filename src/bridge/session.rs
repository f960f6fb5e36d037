//! One macro call across the C ABI (`src/bridge/c_abi.h`): the input is
//! sent a level at a time, group contents on the core's request, and the
//! answer becomes tokens, or a compile error when it cannot.

use crate::wire::{Encoded, InputTrees};
use proc_macro::TokenStream;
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
    scratch: Encoded,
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

/// A request of the core for the contents of an input group.
struct Request {
    session: *mut Session,
    origin: u32,
    head: u32,
    tail: u32,
    data: *mut *const u8,
    size: *mut usize,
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
    let mut request = Request {
        session: context as *mut Session,
        origin,
        head,
        tail,
        data,
        size,
    };
    guarded(answer_request, &mut request as *mut Request as *mut c_void)
}

/// Encodes the level that a `Request` asks for into the session's scratch
/// buffer and lends it to the core.
fn answer_request(context: *mut c_void) -> i32 {
    // SAFETY: `context` is the `Request` of `load_group`, whose `session`
    // is the `Session` that `expand` lends for the call.
    let request = unsafe { &mut *(context as *mut Request) };
    let session = unsafe { &mut *request.session };
    let stream = match session.inputs.group_stream(request.origin) {
        Some(stream) => stream,
        None => return -1,
    };
    if request.head == WHOLE_LEVEL {
        session.inputs.encode_level(stream, &mut session.scratch);
    } else {
        let (head, tail) = (request.head, request.tail);
        session
            .inputs
            .encode_ends(stream, head, tail, &mut session.scratch);
    }
    // SAFETY: the core passes valid out-pointers.
    unsafe {
        *request.data = session.scratch.bytes().as_ptr();
        *request.size = session.scratch.bytes().len();
    }
    0
}

/// Runs `step` on `context`, and answers -1 if it panics: the one place
/// where a panic of the compiler's side is caught, for the requests of the
/// core, which must not unwind into it, and for building the output.
fn guarded(step: fn(*mut c_void) -> i32, context: *mut c_void) -> i32 {
    match catch_unwind(AssertUnwindSafe(|| step(context))) {
        Ok(status) => status,
        Err(_) => -1,
    }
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
        scratch: Encoded::new(),
    };
    let mut args_level = Encoded::new();
    let mut input_level = Encoded::new();
    session.inputs.encode_level(args, &mut args_level);
    session.inputs.encode_level(input, &mut input_level);
    let (args_bytes, input_bytes) = (args_level.bytes(), input_level.bytes());
    let mut message = String::new();
    // The answer is released before the core is asked again.
    let status = {
        let answer = call_core(index, args_bytes, input_bytes, &mut session);
        match answer.status {
            STATUS_TOKENS => match build(&session, answer.bytes()) {
                Ok(stream) => return stream,
                Err(fault) => {
                    message.push_str("kalmo_macros: internal error: malformed output (");
                    message.push_str(fault);
                    message.push_str(")");
                }
            },
            STATUS_ABORT => panic!("{}", text(answer.bytes())),
            STATUS_OUT_OF_MEMORY => message.push_str("kalmo_macros: out of memory"),
            _ => message.push_str(text(answer.bytes())),
        }
        answer.status
    };
    let mut output = TokenStream::new();
    if index < FUNCTION_MACROS && status != STATUS_OUT_OF_MEMORY {
        let answer = call_core(index | FALLBACK, args_bytes, input_bytes, &mut session);
        if answer.status == STATUS_TOKENS {
            if let Ok(stream) = build(&session, answer.bytes()) {
                output = stream;
            }
        }
    }
    output.extend(session.inputs.compile_error(&message));
    output
}

/// The core's message: its text up to the first byte that is not UTF-8,
/// which only a corrupt answer holds.
fn text(bytes: &[u8]) -> &str {
    match std::str::from_utf8(bytes) {
        Ok(text) => text,
        // SAFETY: the bytes up to `valid_up_to` are UTF-8.
        Err(error) => unsafe { std::str::from_utf8_unchecked(&bytes[..error.valid_up_to()]) },
    }
}

/// What `build` reads, and what it made.
struct Build<'a> {
    inputs: &'a InputTrees,
    bytes: &'a [u8],
    result: Result<TokenStream, &'static str>,
}

/// Rebuilds the core's output, catching a panic of the compiler's
/// constructors.
fn build(session: &Session, bytes: &[u8]) -> Result<TokenStream, &'static str> {
    let mut build = Build {
        inputs: &session.inputs,
        bytes,
        result: Err("a token the compiler refused"),
    };
    guarded(build_output, &mut build as *mut Build as *mut c_void);
    build.result
}

/// The step of `build` that may panic.
fn build_output(context: *mut c_void) -> i32 {
    // SAFETY: `context` is the `Build` of `build`.
    let build = unsafe { &mut *(context as *mut Build) };
    build.result = build.inputs.decode_output(build.bytes);
    0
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
