// Name errors inside annotated items stay at the bytes where they were written.
//
// They are rustc's own: the same errors, at the same spans, as with the attribute blanked out.
//@ same-errors-without-attribute
use tavrin_macros::corresponds;

#[corresponds(Pool_name)]
pub fn pool_name() -> u32 {
    let size: u32 = 1;
    siez
//  ^^^^ ERROR cannot find value `siez` in this scope
}

#[corresponds(Pool_open)]
pub fn pool_open(handle: Handel) {}
//                       ^^^^^^ ERROR cannot find type `Handel` in this scope

#[corresponds(Pool_bound)]
pub fn pool_bound<T: Cloen>(x: T) -> T { x }
//                   ^^^^^ ERROR cannot find trait `Cloen` in this scope

#[corresponds(Pool_where)]
pub fn pool_where<T>(x: T) -> Option<T> where T: Sennd { Some(x) }
//                                               ^^^^^ ERROR cannot find trait `Sennd` in this scope

#[corresponds(Pool_vis)]
pub(in crate::nowhere) fn pool_vis() {}
//            ^^^^^^^ ERROR[>=1.95, edition>=2018] cannot find `nowhere` in `crate`
//            ^^^^^^^ ERROR[>=1.95, edition<2018] cannot find module or crate `nowhere` in `crate`
//            ^^^^^^^ ERROR[<1.95, edition>=2018] failed to resolve: could not find `nowhere` in the crate root
//            ^^^^^^^ ERROR[<1.95, edition<2018] failed to resolve: you might be missing crate `nowhere`

macro_rules! wrapper {
    ($name:ident, $b:block) => {
        #[corresponds(Pool_wrapped)]
        pub fn $name() -> u8 $b
    };
}
wrapper!(wrapped, { undefined_value });
//                  ^^^^^^^^^^^^^^^ ERROR cannot find value `undefined_value` in this scope
