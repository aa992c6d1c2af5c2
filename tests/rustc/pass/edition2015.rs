// Edition 2015: the expansion needs no path, so it works without `extern crate core;`.
//@ edition: 2015
extern crate tavrin_macros;
use tavrin_macros::corresponds;

#[corresponds(Pool_create)]
pub fn pool_create() -> u32 {
    0
}

pub struct Pool;
impl Pool {
    #[corresponds(Pool_get)]
    pub fn get(&self) -> u32 {
        1
    }
}

// Syntax that only edition 2015 allows: anonymous parameters, trait objects without `dyn`, and
// `dyn` as an ordinary path segment.
#[allow(anonymous_parameters)]
pub trait Old {
    #[corresponds(Old_anonymous)]
    fn anonymous(&self, u8, &'static str) {}
}

pub mod dyn {
    pub trait Marker {}
}

#[corresponds(Pool_bare_trait)]
#[allow(bare_trait_objects)]
pub fn bare_trait_objects(_x: Box<Fn(u8) -> u8>, _y: &Send, _z: Box<dyn::Marker>) {}
