// Outer attributes of every form come back ahead of the documentation attributes, unchanged.
#![allow(dead_code)]
use tavrin_macros::corresponds;

#[unsafe(no_mangle)]
#[corresponds(Pool_exported)]
pub extern "C" fn pool_exported() {}

#[corresponds(Pool_export_name)]
#[unsafe(export_name = "pool_renamed")]
pub extern "C" fn pool_export_name() {}

#[no_mangle]
#[corresponds(Pool_plain_no_mangle)]
pub extern "C" fn pool_plain_no_mangle() {}

#[rustfmt::skip]
#[corresponds(Pool_tool)]
pub fn tool_attribute() {}

#[doc = concat!("Built ", "from a macro.")]
#[corresponds(Pool_macro_doc)]
pub fn doc_from_macro() {}

#[deprecated(since = "1.0", note = "use pool_exported")]
#[corresponds(Pool_deprecated)]
pub fn deprecated_function() {}

#[doc(hidden)]
#[track_caller]
#[cold]
#[corresponds(Pool_hidden)]
pub fn several_attributes() {}

#[corresponds(Pool_lint)]
#[allow(clippy::needless_return)]
#[expect(unused_variables)]
pub fn lint_attributes() {
    let unused = 1;
}

#[must_use = "the pool's size"]
#[corresponds(Pool_must_use)]
pub fn must_use_message() -> usize {
    0
}
