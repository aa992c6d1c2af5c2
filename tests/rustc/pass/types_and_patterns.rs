// Less common types, bounds, generic arguments and parameter patterns, all valid Rust, all accepted.
#![allow(dead_code, unused_variables, unused_parens)]
use std::borrow::Cow;
use std::future::Future;
use tavrin_macros::corresponds;

pub trait Producer {
    type Item;
    fn produce(&self) -> Self::Item;
}
pub struct Grid<const N: usize>;
pub struct Named<'a>(&'a str);
pub struct Point {
    pub x: u8,
    pub y: u8,
}
mod nested {
    pub struct Inside;
}

#[corresponds(Pool_const_args)]
pub fn const_arguments(a: Grid<3>, b: Grid<{ 1 + 2 }>, c: [u8; 2 * 3], d: [u8; usize::BITS as usize]) {}

#[corresponds(Pool_paths)]
pub fn paths(a: crate::Point, b: self::nested::Inside, c: ::std::string::String, d: Named<'_>, e: Cow<'static, str>) {}

#[corresponds(Pool_assoc)]
pub fn associated<P: Producer<Item = u8>, Q>(p: P, q: <Q as Producer>::Item) -> <P as Producer>::Item
where
    Q: Producer,
    Q::Item: Copy,
{
    p.produce()
}

#[corresponds(Pool_assoc_bounds)]
pub fn associated_type_bounds<I: Iterator<Item: Copy>>(items: I) -> impl Iterator<Item = impl Copy> {
    items
}

#[corresponds(Pool_dyn_forms)]
pub fn dyn_forms<'a>(a: &'a (dyn Fn(u8) -> u8 + 'a), b: Box<dyn for<'b> Fn(&'b u8) -> &'b u8>, c: &(dyn Send + Sync)) {}

#[corresponds(Pool_slices)]
pub fn slices(a: *const [u8], b: &mut [&str], c: Box<[u8]>, d: &[[u8; 2]]) {}

#[corresponds(Pool_future)]
pub fn future() -> impl Future<Output = ()> + Send + 'static {
    async {}
}

#[corresponds(Pool_bounds)]
pub fn bounds<'a, 'b, T: ?Sized + Send, U>(x: &'a T, y: &'b U) -> &'a T
where
    'b: 'a,
    U: Clone + 'a +,
    [u8; 4]: Copy,
    for<'c> &'c U: Into<&'c U>,
{
    x
}

#[corresponds(Pool_param_attrs)]
pub fn attribute_on_generic<#[cfg(all())] T, #[allow(unused)] const M: usize>(x: T) {}

#[corresponds(Pool_more_patterns)]
pub fn more_patterns(
    Point { x, y: ref py, .. }: Point,
    (ref a, ref mut b): (u8, u8),
    (first, ..): (u8, u8, u8),
    [head, .., tail]: [u8; 4],
    &mut deref: &mut u8,
    whole @ (c, d): (u8, u8),
) {
}

#[corresponds(Pool_abis)]
pub extern "Rust" fn abi_rust() {}

#[corresponds(Pool_system)]
pub unsafe extern "system" fn abi_system_unsafe() {}

#[corresponds(Pool_option_fn)]
pub fn nested_function_types(f: Option<fn() -> Box<dyn Fn(&u8) -> &u8>>) -> Result<(), Box<dyn std::error::Error + Send + Sync>> {
    Ok(())
}

#[corresponds(Pool_parenthesized)]
pub fn parenthesized_types(a: &(dyn Send), b: (u8), c: Box<(dyn Fn() + Send)>) {}

pub struct Counter(u8);
impl Producer for Counter {
    type Item = u8;

    #[corresponds(Counter_produce)]
    fn produce(&self) -> Self::Item {
        self.0
    }
}

impl Counter {
    #[corresponds(Counter_boxed_ref)]
    pub fn boxed_ref(self: &Box<Self>) -> Self {
        Counter(self.0)
    }

    #[corresponds(Counter_where_self)]
    pub fn where_self(self) -> u8
    where
        Self: Sized,
    {
        self.0
    }
}
