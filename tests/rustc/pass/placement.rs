// Where the documentation attributes go: after every outer attribute, before the visibility.
#![allow(dead_code)]
use tavrin_macros::corresponds;

#[corresponds(Pool_plain)]
fn plain() {}

/// Creates a pool.
///
/// With a second paragraph.
#[inline]
#[must_use]
#[corresponds(Pool_create)]
pub fn pool_create() -> u32 {
    0
}

#[corresponds(Pool_after)]
/// Documented after the attribute.
#[cfg_attr(all(), inline)]
#[doc = "A doc attribute written out."]
pub fn attributes_after() {}

#[corresponds(Pool_pub)]
pub fn visibility_pub() {}

#[corresponds(Pool_crate)]
pub(crate) fn visibility_crate() {}

#[corresponds(Pool_self)]
pub(self) fn visibility_self() {}

pub mod outer {
    pub mod inner {
        use tavrin_macros::corresponds;

        #[corresponds(Pool_super)]
        pub(super) fn visibility_super() {}

        #[corresponds(Pool_in_crate)]
        pub(in crate) fn visibility_in_crate() {}

        #[corresponds(Pool_in_path)]
        pub(in crate::outer) fn visibility_in_path() {}

        #[corresponds(Pool_in_super)]
        pub(in super) fn visibility_in_super() {}

        #[corresponds(Pool_in_self)]
        pub(in self) fn visibility_in_self() {}
    }
}

// An item inside a function body.
pub fn outer_function() -> u8 {
    #[corresponds(Pool_nested)]
    fn nested_function() -> u8 {
        5
    }
    nested_function()
}

#[tavrin_macros::corresponds(Pool_by_path)]
pub fn attribute_by_path() {}

// Two uses of the attribute on one function: each adds its own three attributes.
#[corresponds(Pool_first)]
#[corresponds(Pool_second)]
pub fn twice() {}
