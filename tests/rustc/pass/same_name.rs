// A C name equal to the function's own name gives no alias, which rustc would refuse.
//
// Names compare without the `r#` of a raw identifier, on either side.
use tavrin_macros::corresponds;

#[corresponds(pool_create)]
pub fn pool_create() {}

#[corresponds(r#type)]
pub fn r#type() {}

#[corresponds(r#match_name)]
pub fn match_name() {}

pub struct Pool;
impl Pool {
    #[corresponds(get)]
    pub fn get(&self) {}
}

#[corresponds(Pool_differs)]
pub fn pool_differs() {}
