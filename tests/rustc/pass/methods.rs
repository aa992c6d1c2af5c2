// Methods, associated functions and trait items under the attribute.
#![allow(dead_code)]
use std::pin::Pin;
use std::rc::Rc;
use tavrin_macros::corresponds;

pub struct Pool {
    size: usize,
}

impl Pool {
    #[corresponds(Pool_create)]
    pub fn new(size: usize) -> Self {
        Pool { size }
    }

    #[corresponds(Pool_size)]
    pub fn size(&self) -> usize {
        self.size
    }

    #[corresponds(Pool_grow)]
    pub fn grow(&mut self, by: usize) {
        self.size += by;
    }

    #[corresponds(Pool_destroy)]
    pub fn destroy(self) {}

    #[corresponds(Pool_take)]
    pub fn take(mut self) -> Self {
        self.size = 0;
        self
    }

    #[corresponds(Pool_lifetime)]
    pub fn with_lifetime<'a>(&'a self) -> &'a usize {
        &self.size
    }

    #[corresponds(Pool_boxed)]
    pub fn boxed(self: Box<Self>) -> usize {
        self.size
    }

    #[corresponds(Pool_shared)]
    pub fn shared(self: Rc<Self>) {}

    #[corresponds(Pool_pinned)]
    pub fn pinned(self: Pin<&mut Self>) {}

    #[corresponds(Pool_typed_ref)]
    pub fn typed_ref(self: &Self) {}

    #[corresponds(Pool_const_size)]
    pub const fn const_size(&self) -> usize {
        self.size
    }

    #[corresponds(Pool_unsafe_get)]
    pub(crate) unsafe fn unsafe_get(&self, p: *const u8) -> u8 {
        *p
    }
}

pub trait Allocator {
    #[corresponds(Pool_alloc)]
    fn alloc(&mut self, n: usize) -> usize {
        n
    }
}

impl Allocator for Pool {
    #[corresponds(Pool_alloc_impl)]
    fn alloc(&mut self, n: usize) -> usize {
        self.size += n;
        self.size
    }
}

pub struct Wrapper<T>(T);

impl<T: Clone> Wrapper<T> {
    #[corresponds(Wrapper_get)]
    pub fn get(&self) -> T {
        self.0.clone()
    }

    #[corresponds(Wrapper_map)]
    pub fn map<U, F: FnOnce(T) -> U>(self, f: F) -> Wrapper<U> {
        Wrapper(f(self.0))
    }
}
