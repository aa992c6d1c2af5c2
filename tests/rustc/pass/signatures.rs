// Signatures of every shape come back whole and in order.
#![allow(dead_code, unused_variables, unused_mut)]
use tavrin_macros::corresponds;

pub trait Shape {
    type Output;
    fn area(&self) -> f64;
}
pub struct Square(pub f64);
impl Shape for Square {
    type Output = f64;
    fn area(&self) -> f64 {
        self.0 * self.0
    }
}
macro_rules! byte_type {
    () => {
        u8
    };
}

#[corresponds(Pool_const)]
pub const fn qualifier_const() -> u8 {
    1
}

#[corresponds(Pool_async)]
pub async fn qualifier_async() -> u8 {
    2
}

#[corresponds(Pool_unsafe)]
pub unsafe fn qualifier_unsafe(p: *const u8) -> u8 {
    *p
}

#[corresponds(Pool_extern)]
pub extern "C" fn qualifier_extern(x: i32) -> i32 {
    x
}

#[corresponds(Pool_extern_bare)]
#[allow(missing_abi)]
pub extern fn qualifier_extern_without_abi() {}

#[corresponds(Pool_all)]
pub const unsafe extern "C" fn qualifiers_together(x: u32) -> u32 {
    x
}

#[corresponds(Pool_async_unsafe)]
pub async unsafe fn async_unsafe() {}

#[corresponds(Pool_unwind)]
pub extern "C-unwind" fn abi_unwind() {}

#[corresponds(Pool_raw_abi)]
pub extern r"system" fn abi_raw_string() {}

#[corresponds(Pool_generic)]
pub fn generic<'a, 'b: 'a, T: Clone + 'a, U: ?Sized, const N: usize>(x: &'a T, y: &'b U, z: [T; N]) -> T
where
    T: Copy,
    U: core::fmt::Debug,
{
    *x
}

#[corresponds(Pool_where_only)]
pub fn where_only<T>(x: T) -> Option<T>
where
    T: Send + Sync + 'static,
    for<'a> &'a T: IntoIterator,
{
    Some(x)
}

#[corresponds(Pool_empty_where)]
pub fn empty_where_and_generics<>() where {}

#[corresponds(Pool_impl_trait)]
pub fn impl_trait<'a>(items: &'a [u8], pred: impl Fn(&u8) -> bool + 'a) -> impl Iterator<Item = &'a u8> + 'a {
    items.iter().filter(move |x| pred(x))
}

#[corresponds(Pool_dyn)]
pub fn dyn_types(f: &mut dyn FnMut(u8) -> u8, g: Box<dyn Fn() + Send + 'static>) -> Box<dyn Shape<Output = f64>> {
    Box::new(Square(f(1) as f64))
}

#[corresponds(Pool_pointers)]
pub fn pointers(a: *const u8, b: *mut u8, c: &'static str, d: &mut [u16]) -> Option<&'static str> {
    None
}

#[corresponds(Pool_fn_pointers)]
pub fn fn_pointers(
    a: fn(u8) -> u8,
    b: unsafe extern "C" fn(i32, ...) -> i32,
    c: for<'a> fn(&'a str) -> &'a str,
) -> extern "C" fn() {
    loop {}
}

#[corresponds(Pool_tuples)]
pub fn tuples(a: (), b: (u8,), c: (u8, (i16, i32)), d: [[u8; 2]; 3]) -> (u8, u8) {
    (0, 0)
}

#[corresponds(Pool_never)]
pub fn never() -> ! {
    panic!()
}

#[corresponds(Pool_qualified)]
pub fn qualified<T: Shape>(x: <T as Shape>::Output, y: core::option::Option<::core::primitive::u8>) -> <Square as Shape>::Output {
    0.0
}

#[corresponds(Pool_patterns)]
pub fn patterns((a, b): (u8, u8), [c, d]: [u8; 2], Square(side): Square, mut e: u8, _: u8, &f: &u8, ref g: u8) {}

#[corresponds(Pool_param_attributes)]
pub fn param_attributes(#[allow(unused)] x: u8, #[cfg(all())] y: u8) {}

#[corresponds(Pool_macro_type)]
pub fn macro_type(x: byte_type!()) -> byte_type![] {
    x
}

#[corresponds(Pool_trailing)]
pub fn trailing_commas<T,>(x: T,) -> T where T: Copy, {
    x
}

#[corresponds(Pool_turbofish)]
pub fn turbofish() -> Vec<Vec<u8>> {
    Vec::<Vec<u8>>::new()
}

#[corresponds(Pool_closure)]
pub fn returns_closure() -> impl Fn(u8) -> Result<u8, ()> {
    |x| Ok(x)
}
