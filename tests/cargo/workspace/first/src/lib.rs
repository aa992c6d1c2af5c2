//! The first member: wraps a function of its own and one of the second member.
use tavrin::corresponds;

/// Doubles the second member's value.
///
/// ```
/// assert_eq!(first::doubled(), 84);
/// ```
#[corresponds(First_doubled)]
pub fn doubled() -> u32 {
    second::value() * 2
}
