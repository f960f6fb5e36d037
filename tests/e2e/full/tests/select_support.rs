//! The two private macros behind `select!`, used the way `select!` uses
//! them: the output enumeration and mask type for N branches, and branch
//! patterns with their binding modes removed, in `let` and `match`.
//!
//! `unused_mut` is denied: a `mut` that the cleaner failed to remove would
//! stop this file from compiling. Binding types are spelled out so that a
//! `ref` left in place (a reference instead of a value) would not compile.
#![deny(unused_mut)]

use kalmo::select_priv_clean_pattern as clean;

mod branches0 {
    kalmo::select_priv_declare_output_enum!(());
}
mod branches1 {
    kalmo::select_priv_declare_output_enum!((_));
}
mod branches3 {
    // Nested groups count as one branch each; trailing tokens are ignored.
    kalmo::select_priv_declare_output_enum!((() (a b) [c]) ignored tokens);
}
mod branches8 {
    kalmo::select_priv_declare_output_enum!([_ _ _ _ _ _ _ _]);
}
mod branches9 {
    kalmo::select_priv_declare_output_enum! { {_ _ _ _ _ _ _ _ _} }
}
mod branches64 {
    kalmo::select_priv_declare_output_enum!((_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _));
}

/// Sets one bit per branch, as `select!` does to disable finished branches.
macro_rules! full_mask {
    ($mask:ty, $branches:expr) => {{
        let mut mask: $mask = 0;
        for branch in 0..$branches {
            mask |= 1 << branch;
        }
        mask
    }};
}

#[test]
fn zero_branches_have_only_disabled() {
    let out: branches0::Out = branches0::Out::Disabled;
    // Exhaustive with a single arm: `Disabled` is the only variant.
    match out {
        branches0::Out::Disabled => {}
    }
    let mask: u8 = full_mask!(branches0::Mask, 0);
    assert_eq!(mask, 0);
}

#[test]
fn one_branch_wraps_its_value() {
    let out: branches1::Out<String> = branches1::Out::_0("ready".to_string());
    match out {
        branches1::Out::_0(value) => assert_eq!(value, "ready"),
        branches1::Out::Disabled => unreachable!(),
    }
    let mask: u8 = full_mask!(branches1::Mask, 1);
    assert_eq!(mask, 1);
}

fn branch_of_3(out: branches3::Out<u8, String, ()>) -> Option<usize> {
    match out {
        branches3::Out::_0(_) => Some(0),
        branches3::Out::_1(_) => Some(1),
        branches3::Out::_2(()) => Some(2),
        branches3::Out::Disabled => None,
    }
}

#[test]
fn three_branches_from_nested_groups() {
    assert_eq!(branch_of_3(branches3::Out::_1("x".into())), Some(1));
    assert_eq!(branch_of_3(branches3::Out::_2(())), Some(2));
    assert_eq!(branch_of_3(branches3::Out::Disabled), None);
}

type Out8 = branches8::Out<u8, u16, u32, u64, i8, i16, i32, &'static str>;

fn branch_of_8(out: Out8) -> Option<usize> {
    use branches8::Out::*;
    match out {
        _0(_) => Some(0),
        _1(_) => Some(1),
        _2(_) => Some(2),
        _3(_) => Some(3),
        _4(_) => Some(4),
        _5(_) => Some(5),
        _6(_) => Some(6),
        _7(text) => Some(text.len()),
        Disabled => None,
    }
}

#[test]
fn eight_branches_fit_a_u8_mask() {
    assert_eq!(branch_of_8(branches8::Out::_3(1)), Some(3));
    assert_eq!(branch_of_8(branches8::Out::_7("seven")), Some(5));
    assert_eq!(branch_of_8(branches8::Out::Disabled), None);
    let mask: u8 = full_mask!(branches8::Mask, 8);
    assert_eq!(mask, u8::MAX);
}

fn branch_of_9(out: branches9::Out<(), (), (), (), (), (), (), (), u32>) -> Option<u32> {
    use branches9::Out::*;
    match out {
        _0(()) | _1(()) | _2(()) | _3(()) | _4(()) | _5(()) | _6(()) | _7(()) => Some(0),
        _8(value) => Some(value),
        Disabled => None,
    }
}

#[test]
fn nine_branches_need_a_u16_mask() {
    assert_eq!(branch_of_9(branches9::Out::_8(9)), Some(9));
    assert_eq!(branch_of_9(branches9::Out::_0(())), Some(0));
    let mask: u16 = full_mask!(branches9::Mask, 9);
    assert_eq!(mask, 0x1ff);
    assert_eq!(std::mem::size_of::<branches9::Mask>(), 2);
}

// Kept on one line: rustfmt would give each of the 64 arguments its own.
#[rustfmt::skip]
type Out64 = branches64::Out<u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, &'static str>;

fn last_of_64(out: Out64) -> Option<&'static str> {
    match out {
        branches64::Out::_63(text) => Some(text),
        branches64::Out::Disabled => None,
        _ => Some("another branch"),
    }
}

#[test]
fn sixty_four_branches_fill_a_u64_mask() {
    assert_eq!(last_of_64(branches64::Out::_63("last")), Some("last"));
    assert_eq!(last_of_64(branches64::Out::_31(31)), Some("another branch"));
    assert_eq!(last_of_64(branches64::Out::Disabled), None);
    let mask: u64 = full_mask!(branches64::Mask, 64);
    assert_eq!(mask, u64::MAX);
}

#[derive(Default)]
struct Point {
    x: String,
    y: String,
    z: u8,
}

struct Pair(String, Vec<u8>);

#[test]
fn identifier_patterns_lose_ref_and_mut() {
    let clean!(ref a) = String::from("a");
    let clean!(mut b) = String::from("b");
    let clean!(ref mut c) = vec![1u8];
    let (a, b, c): (String, String, Vec<u8>) = (a, b, c);
    assert_eq!((a.as_str(), b.as_str(), c), ("a", "b", vec![1]));
}

#[test]
fn patterns_in_match_arms_bind_by_value() {
    let value = Some(String::from("some"));
    let text: String = match value {
        clean!(Some(ref mut v)) => v,
        clean!(None) => String::new(),
    };
    assert_eq!(text, "some");

    let result: Result<u32, String> = Ok(3);
    let n: u32 = match result {
        clean!(Ok(mut n)) => n,
        clean!(Err(ref e)) => e.len() as u32,
    };
    assert_eq!(n, 3);
}

#[test]
fn reference_patterns_lose_mut() {
    let clean!(&mut x) = &5u8;
    let x: u8 = x;
    let clean!(&(ref a, mut b)) = &(1u8, 2u16);
    let (a, b): (u8, u16) = (a, b);
    assert_eq!((x, a, b), (5, 1, 2));
}

#[test]
fn tuples_slices_structs_and_tuple_structs() {
    let clean!((mut a, ref b)) = (String::from("a"), String::from("b"));
    let (a, b): (String, String) = (a, b);
    assert_eq!(a + &b, "ab");

    let clean!([mut first, ref rest @ ..]) = [1u8, 2, 3];
    let (first, rest): (u8, [u8; 2]) = (first, rest);
    assert_eq!((first, rest), (1, [2, 3]));

    let point = Point {
        x: "x".into(),
        y: "y".into(),
        ..Point::default()
    };
    let clean!(Point { mut x, y: ref mut z, .. }) = point;
    let (x, z): (String, String) = (x, z);
    assert_eq!(x + &z, "xy");

    let clean!(Point { z: ref mut depth, ref x, .. }) = Point {
        z: 9,
        ..Point::default()
    };
    let (depth, x): (u8, String) = (depth, x);
    assert_eq!((depth, x.as_str()), (9, ""));

    let clean!(Pair(ref mut name, mut bytes)) = Pair("p".into(), vec![1]);
    let (name, bytes): (String, Vec<u8>) = (name, bytes);
    assert_eq!((name.as_str(), bytes.len()), ("p", 1));
}

#[test]
fn sub_patterns_and_nested_alternatives() {
    let clean!(ref whole @ Some(ref inner)) = Some(4u8) else {
        unreachable!()
    };
    let (whole, inner): (Option<u8>, u8) = (whole, inner);
    assert_eq!((whole, inner), (Some(4), 4));

    let nested: Option<Result<String, String>> = Some(Err("e".into()));
    let text: String = match nested {
        clean!(Some(Ok(ref v) | Err(ref v))) => v,
        clean!(None) => unreachable!(),
    };
    assert_eq!(text, "e");
}

#[test]
fn patterns_it_cannot_read_come_back_unchanged() {
    // A top-level alternative is not one pattern: the `ref`s stay, and the
    // bindings are references.
    let result: Result<String, String> = Ok("ok".into());
    match result {
        clean!(Ok(ref v) | Err(ref v)) => {
            let v: &String = v;
            assert_eq!(v, "ok");
        }
    }
}

#[test]
fn patterns_without_binding_modes_are_kept() {
    let classify = |n: i32| match n {
        clean!(..=5) => "small",
        clean!(6) => "six",
        clean!(_) => "large",
    };
    assert_eq!(
        (classify(-1), classify(6), classify(7)),
        ("small", "six", "large")
    );
    let clean!(None) = None::<u8> else {
        unreachable!()
    };
}

/// Range bounds that a macro passes as `$lo:literal` and `$hi:expr`
/// fragments reach the cleaner in invisible groups. The bindings are typed
/// as values, so a `ref` left in place would not compile.
macro_rules! bounded {
    ($value:expr, $lo:literal, $hi:expr) => {{
        let closed: Option<u8> = match $value {
            clean!(ref x @ $lo..=$hi) => Some(x),
            _ => None,
        };
        let from: Option<u8> = match $value {
            clean!(ref mut x @ $hi..) => Some(x),
            _ => None,
        };
        let to: Option<u8> = match $value {
            clean!(ref x @ 0..=$hi) => Some(x),
            _ => None,
        };
        (closed, from, to)
    }};
}

#[test]
fn range_bounds_from_fragments_bind_by_value() {
    assert_eq!(bounded!(5u8, 2, 7), (Some(5), None, Some(5)));
    assert_eq!(bounded!(9u8, 2, 7), (None, Some(9), None));
    const HIGH: u8 = 4;
    assert_eq!(bounded!(1u8, 1, HIGH), (Some(1), None, Some(1)));
}
