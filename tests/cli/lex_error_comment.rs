/* a block comment
   that never ends
fn main() {}
