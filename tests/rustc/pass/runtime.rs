// Annotated functions behave as written: bodies, constants, generics and methods run as before.
//@ run
use tavrin_macros::corresponds;

#[corresponds(Pool_limit)]
const fn limit() -> usize {
    4
}

const LIMIT: usize = limit();

#[corresponds(Pool_sum)]
fn sum<T: Copy + Into<u64>>(items: &[T]) -> u64
where
    T: core::fmt::Debug,
{
    #![allow(clippy::all)]
    items.iter().map(|&x| x.into()).sum()
}

#[corresponds(Pool_double)]
extern "C" fn double(x: i32) -> i32 {
    x * 2
}

#[corresponds(Pool_read)]
unsafe fn read(p: *const u8) -> u8 {
    *p
}

struct Pool {
    slots: Vec<u8>,
}

impl Pool {
    #[corresponds(Pool_create)]
    fn new() -> Self {
        Pool { slots: vec![0; LIMIT] }
    }

    #[corresponds(Pool_set)]
    fn set(&mut self, index: usize, value: u8) -> &mut Self {
        self.slots[index] = value;
        self
    }

    #[corresponds(Pool_get)]
    fn get(&self, index: usize) -> Option<u8> {
        self.slots.get(index).copied()
    }
}

macro_rules! accessor {
    ($v:vis $name:ident -> $t:ty $b:block) => {
        #[corresponds(Pool_accessor)]
        $v fn $name() -> $t $b
    };
}
accessor!(answer -> u32 { 42 });

#[corresponds(main)]
fn main() {
    assert_eq!(LIMIT, 4);
    assert_eq!(sum(&[1u8, 2, 3]), 6);
    assert_eq!(double(21), 42);
    let byte = 7u8;
    assert_eq!(unsafe { read(&byte) }, 7);
    let mut pool = Pool::new();
    pool.set(1, 9).set(2, 8);
    assert_eq!(pool.get(1), Some(9));
    assert_eq!(pool.get(LIMIT), None);
    assert_eq!(answer(), 42);
}
