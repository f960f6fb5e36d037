//! Nothing: the test is in tests/agrees_with_cc.rs.
