// Items that are not a function with a body: one case per kind of item.
//
// Each is reported at the word that names the kind, after the item's attributes and visibility.
use tavrin_macros::corresponds;

mod kinds {
    use tavrin_macros::corresponds;

    #[corresponds(Pool_s)]
    struct S;
//  ^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_s)]
    pub struct TupleStruct(u8);
//      ^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_e)]
    enum E { A }
//  ^^^^ ERROR expected `fn`

    #[corresponds(Pool_u)]
    union U { a: u8 }
//  ^^^^^ ERROR expected `fn`

    #[corresponds(Pool_t)]
    trait T {}
//  ^^^^^ ERROR expected `fn`

    pub struct Pool;
    #[corresponds(Pool_i)]
    impl Pool {}
//  ^^^^ ERROR expected `fn`

    #[corresponds(Pool_ty)]
    type Alias = u8;
//  ^^^^ ERROR expected `fn`

    #[corresponds(Pool_st)]
    static COUNT: u8 = 0;
//  ^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_m)]
    mod inner {}
//  ^^^ ERROR expected `fn`

    #[corresponds(Pool_use)]
    use std::fmt;
//  ^^^ ERROR expected `fn`
}

mod with_attributes_and_visibility {
    use tavrin_macros::corresponds;

    // Before 1.95, rustc also expands the derive for the struct that the failure replaces.
    /// A documented struct.
    #[derive(Clone)]
//           ^^^^^ ERROR[<1.95] cannot find type `Documented` in this scope
//           ^^^^^ ERROR[<1.95] cannot find value `Documented` in this scope
    #[corresponds(Pool_s)]
    pub(crate) struct Documented;
//             ^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_s)]
    /// Documented after the attribute.
    #[repr(C)]
    pub(super) struct AttributesAfter(u8);
//             ^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_e)]
    pub(self) enum SelfVisible { A }
//            ^^^^ ERROR expected `fn`

    #[corresponds(Pool_t)]
    pub(in crate::with_attributes_and_visibility) trait InPath {}
//                                                ^^^^^ ERROR expected `fn`

    #[corresponds(Pool_u)]
    #[allow(dead_code)]
    pub union PublicUnion { a: u8 }
//      ^^^^^ ERROR expected `fn`
}

mod unsafe_items {
    use tavrin_macros::corresponds;

    pub struct Pool;
    pub unsafe trait Marker {}

    #[corresponds(Pool_marker)]
    unsafe impl Marker for Pool {}
//         ^^^^ ERROR expected `fn`

    #[corresponds(Pool_trait)]
    pub unsafe trait UnsafeTrait {}
//             ^^^^^ ERROR expected `fn`
}

mod constants {
    use tavrin_macros::corresponds;

    // `const` is taken as a qualifier, so the name stands where `fn` is wanted.
    #[corresponds(Pool_max)]
    const MAX: u8 = 1;
//        ^^^ ERROR expected `fn`

    #[corresponds(Pool_min)]
    pub const MIN: u8 = 0;
//            ^^^ ERROR expected `fn`

    #[corresponds(Pool_any)]
    const _: u8 = 2;
//        ^ ERROR expected `fn`

    pub struct Pool;
    impl Pool {
        #[corresponds(Pool_size)]
        pub const SIZE: usize = 8;
//                ^^^^ ERROR expected `fn`
    }
}

mod externs {
    use tavrin_macros::corresponds;

    #[corresponds(Pool_crate)]
    extern crate core;
//         ^^^^^ ERROR expected `fn`

    #[corresponds(Pool_block)]
    extern "C" { fn pool_block(); }
//             ^ ERROR expected `fn`

    #[corresponds(Pool_block)]
    extern { fn pool_block_without_abi(); }
//         ^ ERROR expected `fn`

    #[corresponds(Pool_block)]
    unsafe extern "C" { fn pool_unsafe_block(); }
//                    ^ ERROR expected `fn`

    // Blocks that stay are `unsafe`, which edition 2024 asks for and the others accept.
    unsafe extern "C" {
        #[corresponds(Pool_static)]
        static POOL_STATIC: u8;
//      ^^^^^^ ERROR expected `fn`

        #[corresponds(Pool_opaque)]
        type Opaque;
//      ^^^^ ERROR expected `fn`
    }
}

mod macros {
    use tavrin_macros::corresponds;

    #[corresponds(Pool_macro)]
    macro_rules! pool_macro { () => {} }
//  ^^^^^^^^^^^ ERROR expected `fn`

    macro_rules! make_nothing { () => {} }
    #[corresponds(Pool_call)]
    make_nothing!();
//  ^^^^^^^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_call)]
    self::make_nothing! {}
//  ^^^^ ERROR expected `fn`
}

mod without_body {
    use tavrin_macros::corresponds;

    #[corresponds(Pool_f)]
    fn f();
//        ^ ERROR expected curly braces

    #[corresponds(Pool_g)]
    pub fn g(x: i32) -> i32;
//                         ^ ERROR expected curly braces

    #[corresponds(Pool_h)]
    pub fn h<T>(x: T) where T: Copy;
//                                 ^ ERROR expected curly braces

    pub trait Required {
        #[corresponds(Pool_required)]
        fn required(&self) -> u8;
//                              ^ ERROR expected curly braces
    }

    unsafe extern "C" {
        #[corresponds(Pool_foreign)]
        fn pool_foreign(x: i32) -> i32;
//                                    ^ ERROR expected curly braces
    }

    unsafe extern "C" {
        #[corresponds(Pool_safe)]
        pub safe fn pool_safe(x: i32) -> i32;
//                                          ^ ERROR expected curly braces

        #[corresponds(Pool_safe_static)]
        safe static POOL_SAFE: u8;
//           ^^^^^^ ERROR expected `fn`
    }
}
