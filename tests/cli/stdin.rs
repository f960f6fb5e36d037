#[kalmo::test_fail] async fn from_standard_input() {}
