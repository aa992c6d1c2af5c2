// A C name equal to the function's own name gives no alias, which rustc would refuse.
use tavrin_macros::corresponds;

#[corresponds(pool_create)]
pub fn pool_create() {}

#[corresponds(r#type)]
pub fn r#type() {}

pub struct Pool;
impl Pool {
    #[corresponds(get)]
    pub fn get(&self) {}
}

#[corresponds(Pool_differs)]
pub fn pool_differs() {}
