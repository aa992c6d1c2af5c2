// The crate that proves a freshly linked library with the rustc it was built for, before the library counts as
// built: one function that must come back with its three doc attributes, and one argument and one item that
// must each fail with their message at their bytes. The `//~` markers say what is expected; the check
// (rust/build_steps/smoke_check.rs) reads them.
use tavrin_macros::corresponds;

#[corresponds(Pool_create)]
pub fn create() -> u32 {
    1
}
//~ EXPANDS #[doc = ""] #[doc = "This corresponds to [`Pool_create`](https://www.tavrin.org/docs/manmaster/man3/Pool_create.html)."] #[doc(alias = "Pool_create")] pub fn create() -> u32 {

#[corresponds(type)] //~ ERROR at `type`: expected identifier, found keyword `type`
pub fn with_a_keyword() {}

#[corresponds(Pool_free)]
pub struct NotAFunction; //~ ERROR at `struct`: expected `fn`
