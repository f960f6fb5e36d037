// Tokens that rustc refuses, written inside the `crate` option's string,
// and option names beyond ASCII: each function reports exactly one error,
// the path message at the user's string or the unknown-attribute message
// with the name lower-cased, and is still defined.
#![allow(uncommon_codepoints)]

fn main() {}

#[kalmo::main(crate = "kalmo<'r#_>")]
async fn raw_lifetime_underscore() {}

#[kalmo::main(crate = "kalmo<'r#self>")]
async fn raw_lifetime_self() {}

#[kalmo::main(crate = "kalmo<'r#super>")]
async fn raw_lifetime_super() {}

#[kalmo::main(crate = "kalmo<'r#crate>")]
async fn raw_lifetime_crate() {}

#[kalmo::main(crate = "kalmo<'r#Self>")]
async fn raw_lifetime_self_type() {}

#[kalmo::main(crate = "r#crate::kalmo")]
async fn raw_identifier_crate() {}

#[kalmo::main(crate = "kalmo::<{ \"x\r\ny\" }>")]
async fn carriage_return_in_string() {}

#[kalmo::main(crate = "kalmo::<{ b\"x\r\ny\" }>")]
async fn carriage_return_in_byte_string() {}

#[kalmo::main(crate = "kalmo::<{ c\"x\r\ny\" }>")]
async fn carriage_return_in_c_string() {}

#[kalmo::main(crate = "kalmo::<{ r\"x\r\ny\" }>")]
async fn carriage_return_in_raw_string() {}

#[kalmo::main(crate = "kalmo::<{ br#\"x\ry\"# }>")]
async fn carriage_return_in_raw_byte_string() {}

#[kalmo::main(crate = "kalmo::<'ab'>")]
async fn two_characters_in_char() {}

#[kalmo::main(crate = "kalmo::<0b2>")]
async fn binary_digit() {}

#[kalmo::main(crate = "kalmo::<0o8>")]
async fn octal_digit() {}

#[kalmo::main(crate = "kalmo::<{ \"\\q\" }>")]
async fn unknown_escape() {}

#[kalmo::main(crate = "kalmo::<'\\u{D800}'>")]
async fn surrogate_escape() {}

#[kalmo::main(crate = "kalmo::<b'é'>")]
async fn non_ascii_byte() {}

#[kalmo::main(crate = "kalmo::<{ c\"\\0\" }>")]
async fn nul_in_c_string() {}

#[kalmo::main(crate = "kalmo::<{ \"x\"_ }>")]
async fn underscore_suffix() {}

#[kalmo::main(Ⱥ = 1)]
async fn name_a_with_stroke() {}

#[kalmo::main(ẞ = 1)]
async fn name_capital_sharp_s() {}

#[kalmo::test(ǅ = 1)]
async fn name_title_case() {}

#[kalmo::main(ＦＬＡＶＯＲ = "current_thread")]
async fn name_full_width() {}

#[kalmo::test(ΟΔΟΣ)]
async fn path_name_final_sigma() {}
