// Errors about fragments that a `macro_rules!` macro substituted: each is
// reported where the fragment was written.

fn main() {}

// A `$e:expr` that is no literal.
macro_rules! with_workers {
    ($name:ident, $e:expr) => {
        #[kalmo::main(worker_threads = $e)]
        async fn $name() {}
    };
}

with_workers!(workers_from_an_operation, 2 + 2);

// A `$l:literal` of the wrong kind.
macro_rules! with_flavor {
    ($name:ident, $l:literal) => {
        #[kalmo::main(flavor = $l)]
        async fn $name() {}
    };
}

with_flavor!(flavor_from_an_integer, 4);

// `#[$m]` with `$m:meta` being `test` is a second test attribute.
macro_rules! with_attribute {
    ($name:ident, $m:meta) => {
        #[kalmo::test]
        #[$m]
        async fn $name() {}
    };
}

with_attribute!(second_test_attribute_from_a_fragment, test);
