// Signatures whose parts come out of macro_rules fragments, each part in its own invisible group.
#![allow(dead_code, unused_variables)]
use tavrin_macros::corresponds;

macro_rules! lifetime_parameter {
    ($name:ident, $l:lifetime) => {
        #[corresponds(Pool_lifetime)]
        pub fn $name<$l>(x: &$l u8) -> &$l u8 { x }
    };
}
lifetime_parameter!(lifetime_fragment, 'a);

macro_rules! lifetime_in_types {
    ($name:ident, $p:tt, $l:lifetime) => {
        #[corresponds(Pool_lifetime_types)]
        pub fn $name<$p>(x: &$l u8, y: &$l mut u8) -> &$l u8 { x }
    };
}
lifetime_in_types!(lifetime_fragment_in_types, 'a, 'a);

macro_rules! lifetime_in_bounds {
    ($name:ident, $p:tt, $l:lifetime) => {
        #[corresponds(Pool_lifetime_bounds)]
        pub fn $name<$p, T: $l>(x: T) -> Box<dyn Send + $l> where u8: $l, T: Send { Box::new(x) }
    };
}
lifetime_in_bounds!(lifetime_fragment_in_bounds, 'a, 'a);

macro_rules! bound_path {
    ($name:ident, $bound:path) => {
        #[corresponds(Pool_bound)]
        pub fn $name<T: $bound>(x: T) -> T { x }
    };
}
bound_path!(bound_fragment, Clone);

macro_rules! type_parameter {
    ($name:ident, $g:ident, $t:ty) => {
        #[corresponds(Pool_type_parameter)]
        pub fn $name<$g>(x: $g, y: $t) -> ($g, $t) where $g: Copy, $t: Copy { (x, y) }
    };
}
type_parameter!(type_fragments, T, u8);

macro_rules! pattern_parameter {
    ($name:ident, $p:pat, $q:pat_param) => {
        #[corresponds(Pool_pattern)]
        pub fn $name($p: (u8, u8), $q: u8) {}
    };
}
pattern_parameter!(pattern_fragments, (a, b), c);

macro_rules! path_types {
    ($name:ident, $path:path, $t:ty) => {
        #[corresponds(Pool_path_type)]
        pub fn $name(x: $path, y: Vec<$t>, z: &[$t], w: Option<&$t>) -> $path { x }
    };
}
path_types!(path_fragments, std::string::String, u8);

macro_rules! constant_expressions {
    ($name:ident, $e:expr) => {
        #[corresponds(Pool_const_expr)]
        pub fn $name(x: [u8; $e]) -> [u8; $e] { x }
    };
}
constant_expressions!(expression_fragment, 2 + 2);

macro_rules! abi_literal {
    ($name:ident, $abi:literal) => {
        #[corresponds(Pool_abi)]
        pub extern $abi fn $name() {}
    };
}
abi_literal!(abi_fragment, "C");

macro_rules! visibility_before_qualifiers {
    ($v:vis $name:ident) => {
        #[corresponds(Pool_qualified)]
        $v const unsafe fn $name() {}
    };
}
visibility_before_qualifiers!(pub(crate) qualified_fragment);

macro_rules! return_type {
    ($name:ident, $r:ty) => {
        #[corresponds(Pool_return)]
        pub fn $name() -> $r { Default::default() }
    };
}
return_type!(return_fragment, Option<u8>);
