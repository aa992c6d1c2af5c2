//! A bindings crate built with rustc alone, as the README shows.
use tavrin_macros::corresponds;

/// Opens a pool of the given size.
///
/// ```
/// assert_eq!(mycrate::pool_open(3), 3);
/// ```
#[corresponds(Pool_open)]
pub fn pool_open(size: u32) -> u32 {
    size
}
