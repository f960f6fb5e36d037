//! `default async fn` in a trait impl (specialization) and `final async fn`
//! in a trait: the qualifier stays on the generated function.
#![feature(specialization)]
#![feature(final_associated_functions)]
#![allow(incomplete_features)]

pub trait Answer {
    fn answer(&self) -> u8;
}

impl<T> Answer for T {
    #[kalmo::main(flavor = "current_thread")]
    default async fn answer(&self) -> u8 {
        kalmo::task::yield_now().await;
        1
    }
}

impl Answer for u8 {
    fn answer(&self) -> u8 {
        *self
    }
}

pub trait Fixed {
    #[kalmo::main(flavor = "current_thread")]
    final async fn fixed(&self) -> u8 {
        kalmo::task::yield_now().await;
        2
    }
}

impl Fixed for () {}

#[test]
fn default_fn_is_specialised() {
    assert_eq!("text".answer(), 1);
    assert_eq!(7u8.answer(), 7);
}

#[test]
fn final_fn_runs() {
    assert_eq!(().fixed(), 2);
}
