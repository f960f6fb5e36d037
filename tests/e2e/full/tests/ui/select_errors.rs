// Malformed input to the select support macros: the expansion aborts
// with its message.

fn main() {
    // An empty pattern comes back empty, and the compiler finds no pattern.
    let kalmo::select_priv_clean_pattern!() = 1;
}

mod too_many_branches {
    kalmo::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}

mod not_a_group {
    kalmo::select_priv_declare_output_enum!(branch);
}

mod no_input {
    kalmo::select_priv_declare_output_enum!();
}
