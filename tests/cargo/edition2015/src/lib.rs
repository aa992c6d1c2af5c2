//! A 2015 crate names the package with `extern crate`, and nothing more: no `extern crate core;`.
extern crate tavrin;

use tavrin::corresponds;

#[corresponds(Pool_s)]
pub struct NotAFunction;
