// Arguments that reach the attribute inside invisible groups, made by macro_rules fragments.
use tavrin_macros::corresponds;

// A refused token inside a fragment is reported at the fragment's own span in the macro body.
macro_rules! expression_argument {
    ($name:ident, $e:expr) => {
        #[corresponds($e)]
//                    ^^ ERROR expected identifier
//                    ^^ ERROR expected identifier
//                    ^^ ERROR expected identifier
        fn $name() {}
    };
}
expression_argument!(literal, 1);
expression_argument!(parenthesized, (a));
expression_argument!(reference, &a);

// A token after the identifier inside the same fragment is reported at that token.
macro_rules! expression_with_operator {
    ($e:expr) => {
        #[corresponds($e)]
        fn sum() {}
    };
}
expression_with_operator!(a + b);
//                          ^ ERROR unexpected token

macro_rules! type_argument {
    ($name:ident, $t:ty) => {
        #[corresponds($t)]
//                    ^^ ERROR expected identifier
        fn $name() {}
    };
}
type_argument!(reference_type, &u8);
type_argument!(path_type, a::b);
//                         ^ ERROR unexpected token

// An empty fragment alone is an argument without an identifier, but not the end of the input.
macro_rules! visibility_argument {
    ($v:vis $name:ident) => {
        #[corresponds($v)]
//                    ^^ ERROR expected identifier
        fn $name() {}
    };
}
visibility_argument!(only_empty_group);

// An identifier fragment arrives as the identifier itself: a keyword there is refused at its own span.
macro_rules! identifier_argument {
    ($i:ident) => {
        #[corresponds($i)]
        fn keyword_through_ident() {}
    };
}
identifier_argument!(type);
//                   ^^^^ ERROR expected identifier, found keyword `type`

macro_rules! literal_argument {
    ($l:literal) => {
        #[corresponds($l)]
//                    ^^ ERROR expected identifier
        fn literal_fragment() {}
    };
}
literal_argument!("Pool_create");

// Groups nested two deep: the operator left over in the outer group is the unexpected token.
macro_rules! nested_inner {
    ($y:expr) => {
        #[corresponds($y)]
        fn nested() {}
    };
}
macro_rules! nested_middle {
    ($x:tt) => {
        nested_inner!($x + 1);
//                       ^ ERROR unexpected token
    };
}
macro_rules! nested_outer {
    ($e:expr) => {
        nested_middle!($e);
    };
}
nested_outer!(zz);

// An identifier followed by a second identifier fragment: the second is a trailing token.
macro_rules! two_fragments {
    ($a:ident $b:ident) => {
        #[corresponds($a $b)]
        fn two() {}
    };
}
two_fragments!(first second);
//                   ^^^^^^ ERROR unexpected token

// The empty argument of a macro's own attribute is still at the call site.
macro_rules! empty_argument {
    () => {
        #[corresponds()]
        //~ call-site ERROR unexpected end of input, expected identifier
        fn empty_in_macro() {}
    };
}
empty_argument!();
