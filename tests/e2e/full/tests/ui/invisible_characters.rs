// An option's value that holds a text direction control or another
// invisible character is echoed in its message escaped: each case reports
// exactly its one error, and no lint fires at the generated literal.

fn main() {}

#[kalmo::main(flavor = "\u{202E}x")]
async fn flavor_with_direction_override() {}

#[kalmo::test(unhandled_panic = "\u{2066}ignore\u{2069}")]
async fn unhandled_panic_with_isolate() {}

#[kalmo::main(crate = "kal\u{202E}mo")]
async fn crate_with_direction_override() {}

#[kalmo::main(flavor = "soft\u{AD}hyphen")]
async fn flavor_with_soft_hyphen() {}
