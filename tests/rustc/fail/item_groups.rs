// Items that come out of macro_rules fragments are reported at the word that names their kind.
//
// The word is found after a visibility fragment, whether the fragment holds a visibility or is empty.
use tavrin_macros::corresponds;

macro_rules! struct_with_visibility {
    ($v:vis $name:ident) => {
        #[corresponds(Pool_s)]
        $v struct $name;
//         ^^^^^^ ERROR expected `fn`
//         ^^^^^^ ERROR expected `fn`
//         ^^^^^^ ERROR expected `fn`
//         ^^^^^^ ERROR expected `fn`
    };
}
struct_with_visibility!(pub Public);
struct_with_visibility!(pub(crate) CrateVisible);
struct_with_visibility!(pub(in crate) InCrate);
struct_with_visibility!(Private);

macro_rules! function_without_body {
    ($v:vis $name:ident) => {
        #[corresponds(Pool_f)]
        $v fn $name();
//                   ^ ERROR expected curly braces
//                   ^ ERROR expected curly braces
    };
}
function_without_body!(pub declared);
function_without_body!(private_declared);

macro_rules! enum_with_type {
    ($t:ty) => {
        #[corresponds(Pool_e)]
        enum WithType { A($t) }
//      ^^^^ ERROR expected `fn`
    };
}
enum_with_type!(u8);

// A whole item passed through `$name:ident` and `$t:ty`: the constant's name is where `fn` is wanted.
macro_rules! constant {
    ($name:ident, $t:ty) => {
        #[corresponds(Pool_c)]
        const $name: $t = 0;
    };
}
constant!(LIMIT, u8);
//        ^^^^^ ERROR expected `fn`

macro_rules! whole_item {
    ($it:item) => {
        #[corresponds(Pool_item)]
        $it
    };
}
whole_item!(pub(crate) struct FromItemFragment;);
//                     ^^^^^^ ERROR expected `fn`
