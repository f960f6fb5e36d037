//! See tests/diagnostic_counts.rs: this package only holds that test.
