// The crate that proves a freshly linked library with the rustc it was built for, before the library counts as
// built: one function that must come back with its three doc attributes, and one argument and one item that
// must each fail with their message at their bytes. cmake/run_smoke_check.cmake holds what it expects.
use tavrin_macros::corresponds;

#[corresponds(Pool_create)]
pub fn create() -> u32 {
    1
}

#[corresponds(type)]
pub fn with_a_keyword() {}

#[corresponds(Pool_free)]
pub struct NotAFunction;
