mod bad_input {
    kalmo::select_priv_declare_output_enum!(x (a b));
}

mod too_many {
    kalmo::select_priv_declare_output_enum!((
        _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _
        _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _
        _
    ));
    struct StillHere;
}

// The attribute is expanded first and drops the item, so the bad
// invocation inside it is never expanded.
#[kalmo::main_fail]
fn outer() {
    select_priv_declare_output_enum!(nothing here);
}

mod empty {
    select_priv_declare_output_enum![];
}
