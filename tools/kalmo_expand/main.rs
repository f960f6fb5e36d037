//! kalmo-expand: hands the command line to the C++ tool and exits with its
//! status. The tool reads its file or standard input and writes standard
//! output and standard error itself.

use std::ffi::CString;
use std::os::raw::{c_char, c_int};

extern "C" {
    fn kalmo_expand_main(argc: c_int, argv: *mut *mut c_char) -> c_int;
}

#[cfg(unix)]
fn c_string(arg: std::ffi::OsString) -> CString {
    use std::os::unix::ffi::OsStringExt;
    // An argument of a Unix command line holds no NUL byte.
    CString::new(arg.into_vec()).unwrap_or_default()
}

#[cfg(not(unix))]
fn c_string(arg: std::ffi::OsString) -> CString {
    CString::new(arg.to_string_lossy().into_owned()).unwrap_or_default()
}

fn main() {
    let args: Vec<CString> = std::env::args_os().map(c_string).collect();
    let mut argv: Vec<*mut c_char> = args.iter().map(|a| a.as_ptr() as *mut c_char).collect();
    let argc = argv.len() as c_int;
    argv.push(std::ptr::null_mut());
    // SAFETY: `argv` holds `argc` NUL-terminated strings that outlive the
    // call, then a null pointer, as `main` gets them; the tool writes none.
    let status = unsafe { kalmo_expand_main(argc, argv.as_mut_ptr()) };
    // `exit` runs the C++ static destructors, which flush `std::cout`.
    std::process::exit(status);
}
