// A C-variadic function definition: `...` ends the parameter list.
//
// The feature is unstable, so this case is compiled with the compiler's bootstrap switch.
//@ unstable-features
#![feature(c_variadic)]
#![allow(unused_variables, unused_mut)]
use tavrin_macros::corresponds;

#[corresponds(Pool_printf)]
pub unsafe extern "C" fn pool_printf(format: *const u8, mut args: ...) -> i32 {
    // The body stays clear of the variadic list's methods, which change
    // between nightly compilers.
    0
}

#[corresponds(Pool_log)]
pub unsafe extern "C" fn pool_log(level: i32, _: ...) {}
