// Every `::core::compile_error! { "..." }` in the expanded source is
// reported, from the path to the braces, whoever wrote it.
::core::compile_error! { "written by hand" }

fn f() {
    let x = 1; ::core::compile_error! { r#"raw "quoted" text"# }
    ::core::compile_error! { "escapes: \"q\" \u{e9} \x41 \\" }
    ::core::compile_error! {
        "the braces close on a later line"
    }
}

// Templates are not expanded, and other forms are not this library's.
macro_rules! later {
    () => { ::core::compile_error! { "only where used" } };
}
compile_error!("not this form");
::core::compile_error!("nor this one");
::core::compile_error! { not_a_string }
