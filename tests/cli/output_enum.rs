mod select_zero {
    kalmo::select_priv_declare_output_enum!(());
}

mod select_three {
    ::kalmo::select_priv_declare_output_enum!((_ (nested group) [counts, as, one]));
}

mod select_nine {
    kalmo_macros::select_priv_declare_output_enum! {
        [_ _ _ _ _ _ _ _ _] trailing tokens are ignored
    }
}

fn in_a_body() {
    let before = 1;
    select_priv_declare_output_enum!([a b]);
    let after = 2;
}

// Only uses of a macro_rules macro are expanded, not its definition.
macro_rules! not_expanded_here {
    ($($count:tt)*) => {
        $crate::select_priv_declare_output_enum!(($($count)*));
    };
    (bare $($count:tt)*) => {
        select_priv_declare_output_enum!(($($count)*));
    };
}
