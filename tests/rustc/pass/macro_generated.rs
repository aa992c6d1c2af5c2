// Functions made by macro_rules, with their parts in invisible groups.
//
// The fragments stand for the visibility, the name, types, the body, and the argument itself.
#![allow(dead_code)]
use tavrin_macros::corresponds;

macro_rules! wrapper {
    ($(#[$m:meta])* $v:vis fn $name:ident($arg:ident: $t:ty) -> $r:ty $b:block) => {
        $(#[$m])*
        #[corresponds(Pool_wrapped)]
        $v fn $name($arg: $t) -> $r $b
    };
}
wrapper!(pub fn public_wrapper(x: u8) -> u16 { x as u16 });
wrapper!(fn private_wrapper(x: &str) -> usize { x.len() });
wrapper!(#[inline] #[must_use] pub(crate) fn wrapper_with_attributes(x: u8) -> u8 { x });

macro_rules! named {
    ($c:ident, $v:vis $name:ident) => {
        #[corresponds($c)]
        $v fn $name() {}
    };
}
named!(Pool_ident, pub named_public);
named!(r#type, named_raw);

macro_rules! from_expression {
    ($e:expr) => {
        #[corresponds($e)]
        pub fn from_expression() {}
    };
}
from_expression!(Pool_expression);

macro_rules! from_type {
    ($t:ty) => {
        #[corresponds($t)]
        pub fn from_type() {}
    };
}
from_type!(Pool_type);

// An identifier followed by an empty fragment: the empty group is no trailing token.
macro_rules! with_empty_fragment {
    ($v:vis $name:ident) => {
        #[corresponds(Pool_trailing_empty $v)]
        pub fn $name() {}
    };
}
with_empty_fragment!(with_empty_fragment);

// Expression fragments forwarded through a `tt` matcher into another macro.
macro_rules! inner_argument {
    ($x:expr) => {
        #[corresponds($x)]
        pub fn forwarded() {}
    };
}
macro_rules! outer_argument {
    ($e:expr) => {
        inner_argument!($e);
    };
}
outer_argument!(Pool_forwarded);

// A whole function passed as an item fragment reaches the attribute as plain tokens.
macro_rules! whole_item {
    ($it:item) => {
        #[corresponds(Pool_item)]
        $it
    };
}
whole_item!(pub fn from_item_fragment(x: u8) -> u8 { x });
