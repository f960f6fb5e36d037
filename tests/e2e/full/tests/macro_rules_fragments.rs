//! `#[kalmo::main]` and `#[kalmo::test]` written by `macro_rules!` macros.
//! rustc hands each interpolated fragment over in an invisible group
//! (`$m:meta` inside `#[…]`, `$vis:vis`, even an empty one, `$t:ty`,
//! `$p:pat`, `$body:block`, `$e:expr` and `$l:literal` as option values);
//! the macros read through every one of them, and the options still reach
//! the runtime.

use kalmo::runtime::{current_config, Config, Flavor, UnhandledPanic};

fn calls(config: &Option<Config>) -> Vec<&'static str> {
    config.as_ref().map(|c| c.calls.clone()).unwrap_or_default()
}

// Outer attributes through `$m:meta`, a visibility through `$vis:vis` (empty
// for the second test) and the body through `$body:block`.
macro_rules! gen_test {
    ($(#[$m:meta])* $vis:vis $name:ident $body:block) => {
        $(#[$m])*
        #[kalmo::test]
        $vis async fn $name() $body
    };
}

gen_test!(#[allow(unused)] #[doc = "documented"] pub test_with_meta_and_pub {
    kalmo::task::yield_now().await;
    assert_eq!(current_config().map(|c| c.flavor), Some(Flavor::CurrentThread));
});

gen_test!(test_with_empty_visibility {
    assert_eq!(
        calls(&current_config()),
        ["new_current_thread", "enable_all", "build"]
    );
});

// Option values through `$f:literal`, `$n:expr` and `$paused:literal`, a
// return type through `$ret:ty`.
macro_rules! gen_test_with_options {
    ($name:ident, $f:literal, $n:expr, $ret:ty, $body:block) => {
        #[kalmo::test(flavor = $f, worker_threads = $n)]
        async fn $name() -> $ret $body
    };
}

gen_test_with_options!(test_with_fragment_options, "multi_thread", 3, Result<(), String>, {
    let config = current_config().ok_or("no runtime")?;
    assert_eq!(config.flavor, Flavor::MultiThread);
    assert_eq!(config.worker_threads, Some(3));
    Ok(())
});

// Whole options as `$m:meta` fragments, and an inner attribute `#![$m]`.
macro_rules! gen_test_with_meta_options {
    ($name:ident, [$($opt:meta),*], $inner:meta) => {
        #[kalmo::test($($opt),*)]
        async fn $name() {
            #![$inner]
            let unused = ();
            let config = current_config().expect("no runtime");
            assert_eq!(config.flavor, Flavor::MultiThread);
            assert_eq!(config.worker_threads, Some(2));
        }
    };
}

gen_test_with_meta_options!(
    test_with_meta_options,
    [flavor = "multi_thread", worker_threads = 2],
    allow(unused_variables)
);

// The whole function as one `$item:item`. (rustc 1.95 hands an item under
// an attribute over without its group; the unit tests cover the group.)
macro_rules! gen_item {
    ($item:item) => {
        #[kalmo::test(flavor = "current_thread", start_paused = true)]
        $item
    };
}

gen_item! {
    async fn test_from_item() {
        assert_eq!(current_config().and_then(|c| c.start_paused), Some(true));
    }
}

// A `main` with parameter patterns and types, bounds and a return type,
// all from fragments, and the `crate` and `unhandled_panic` options from
// literals.
macro_rules! gen_main {
    ($vis:vis $name:ident<$g:ident: $bound:path>($p:pat, $q:pat): ($t:ty, $u:ty) -> $ret:ty
        where crate = $c:literal, panic = $panic:literal, paused = $paused:literal,
        flavor = $f:expr; $body:block) => {
        #[kalmo::main(crate = $c, unhandled_panic = $panic, start_paused = $paused, flavor = $f)]
        $vis async fn $name<$g: $bound + Into<$t>>($p: $g, $q: $u) -> $ret $body
    };
}

gen_main!(pub(crate) sum<T: Copy>(a, (b, c)): (u64, (u64, u64)) -> (u64, Option<Config>)
    where crate = "kalmo", panic = "shutdown_runtime", paused = false, flavor = "current_thread"; {
    kalmo::task::yield_now().await;
    (a.into() + b + c, current_config())
});

// A fragment handed on to a second macro arrives in two invisible groups.
macro_rules! forward_flavor {
    ($name:ident, $f:expr) => {
        gen_main_with_flavor!($name, $f);
    };
}

macro_rules! gen_main_with_flavor {
    ($name:ident, $f:expr) => {
        #[kalmo::main(flavor = $f)]
        async fn $name() -> Option<Config> {
            current_config()
        }
    };
}

forward_flavor!(forwarded_flavor, "current_thread");

#[test]
fn main_reads_every_fragment() {
    let (total, config) = sum(1u8, (2, 3));
    assert_eq!(total, 6);
    let config = config.expect("no runtime");
    assert_eq!(config.flavor, Flavor::CurrentThread);
    assert_eq!(
        config.unhandled_panic,
        Some(UnhandledPanic::ShutdownRuntime)
    );
    assert_eq!(config.start_paused, Some(false));
}

#[test]
fn nested_fragment_reaches_the_runtime() {
    assert_eq!(
        forwarded_flavor().map(|c| c.flavor),
        Some(Flavor::CurrentThread)
    );
}

// Lifetimes through `$l:lifetime`: in generics, references, bounds, where
// clauses, `for<>` and the receiver `&$l self`.
pub trait Named<'a> {
    fn name(&self) -> &'a str;
}

macro_rules! gen_with_lifetimes {
    ($l:lifetime, $m:lifetime, $k:lifetime) => {
        pub struct Holder<$l> {
            text: &$l str,
        }

        impl<$l> Holder<$l> {
            #[kalmo::main(flavor = "current_thread")]
            pub async fn pick<$m, T: Named<$l> + $l, U>(
                &$l self,
                named: &$m T,
                pick: U,
            ) -> &$l str
            where
                $l: $m,
                U: for<$k> Fn(&$k str, &$k str) -> &$k str,
                T: $l,
            {
                kalmo::task::yield_now().await;
                let _ = pick;
                if named.name().len() > self.text.len() {
                    named.name()
                } else {
                    self.text
                }
            }
        }
    };
}

gen_with_lifetimes!('a, 'b, 'c);

struct Fixed;

impl Named<'static> for Fixed {
    fn name(&self) -> &'static str {
        "a longer name"
    }
}

// An ABI through `$abi:literal` after `extern`, in the signature and in a
// function pointer type.
macro_rules! gen_with_abi {
    ($abi:literal) => {
        #[kalmo::main(flavor = "current_thread")]
        async fn call_through(f: extern $abi fn(u8) -> u8) -> u8 {
            f(20)
        }

        extern $abi fn add_one(x: u8) -> u8 {
            x + 1
        }
    };
}

gen_with_abi!("C");

// Const generic arguments through `$n:literal` and `$b:block`.
pub struct Array<const N: usize>([u8; N]);

macro_rules! gen_with_const_arguments {
    ($n:literal, $b:block) => {
        #[kalmo::main(flavor = "current_thread")]
        async fn lengths(a: Array<$n>, b: Array<$b>) -> (usize, usize) {
            (a.0.len(), b.0.len())
        }
    };
}

gen_with_const_arguments!(2, { 1 + 2 });

// An option's name through `$name:path`, its value through `$value:expr`.
macro_rules! gen_with_option_name {
    ($name:path = $value:expr) => {
        #[kalmo::main($name = $value)]
        async fn named_option() -> Option<Config> {
            current_config()
        }
    };
}

gen_with_option_name!(flavor = "current_thread");

/// `&'a self` with `T: Named<'a>` for a `T` named for `'static`.
static HOLDER: Holder<'static> = Holder { text: "short" };

#[test]
fn lifetimes_from_fragments() {
    assert_eq!(HOLDER.pick(&Fixed, |a: &str, _: &str| a), "a longer name");
}

#[test]
fn abi_from_a_fragment() {
    assert_eq!(call_through(add_one), 21);
}

#[test]
fn const_arguments_from_fragments() {
    assert_eq!(lengths(Array([0; 2]), Array([0; 3])), (2, 3));
}

#[test]
fn option_name_from_a_path_fragment() {
    assert_eq!(
        named_option().map(|c| c.flavor),
        Some(Flavor::CurrentThread)
    );
}
