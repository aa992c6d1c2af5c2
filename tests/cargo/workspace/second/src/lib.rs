//! The second member.
use tavrin::corresponds;

/// The value.
#[corresponds(Second_value)]
pub fn value() -> u32 {
    42
}

#[cfg(test)]
mod tests {
    #[test]
    fn value_is_42() {
        assert_eq!(super::value(), 42);
    }
}
