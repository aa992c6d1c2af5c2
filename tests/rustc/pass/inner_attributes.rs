// A body that begins with inner attributes keeps them inside its braces, where they still apply.
//
// Without them these bodies would warn, and a pass case allows no warning.
use tavrin_macros::corresponds;

#[corresponds(Pool_inner)]
pub fn inner_attribute() {
    #![allow(unused_variables)]
    let unused = 1;
}

#[corresponds(Pool_inner_two)]
/// Documented.
pub fn two_inner_attributes() -> u32 {
    #![allow(unused_variables)]
    #![allow(unused_mut)]
    let mut unused = 2;
    3
}

pub struct Pool;
impl Pool {
    #[corresponds(Pool_method_inner)]
    pub fn method_with_inner_attribute(&self) {
        #![allow(unused_variables)]
        let unused = 4;
    }
}
