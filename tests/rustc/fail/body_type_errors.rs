// Type errors inside annotated items stay at the bytes where they were written.
//
// They are rustc's own: the same errors, at the same spans, as with the attribute blanked out.
//@ same-errors-without-attribute
use tavrin_macros::corresponds;

#[corresponds(Pool_size)]
pub fn pool_size() -> u32 {
    "not a number"
//  ^^^^^^^^^^^^^^ ERROR mismatched types
}

#[corresponds(Pool_count)]
pub fn pool_count() -> u32 {}
//                     ^^^ ERROR mismatched types

pub struct Pool;
impl Pool {
    #[corresponds(Pool_get)]
    pub fn get(&self, index: usize) -> u8 {
        self.slots[index]
//           ^^^^^ ERROR no field `slots` on type `&Pool`
    }
}

macro_rules! wrapper {
    ($name:ident, $b:block) => {
        #[corresponds(Pool_wrapped)]
        pub fn $name() -> bool $b
    };
}
wrapper!(wrapped, { 1u8 });
//                  ^^^ ERROR mismatched types
