//! Doc comments come out as the comments they were, wherever they stand.
//!	A tab, "quotes", 'apostrophes' and a \ stay as written.

/// The entry point.
///
/// Its body runs on the runtime.
#[kalmo::main(flavor = "current_thread")]
async fn main() {
    /// A documented statement.
    let _point = Point { x: 1, y: 2 };
}

struct Point {
    /// Across.
    x: i32,
    /// Down.
    y: i32,
}

fn takes(/// A documented parameter.
         value: u8) -> u8 {
    value
}

/** A block comment over
two lines stays an attribute. */
#[doc = "it's written as an attribute, and stays one"]
#[doc = "/a text that would open a plain comment"]
#[doc = r"a raw string"]
mod kept {}
