//! Safe bindings to the pool functions of the tavrin C library.
//!
//! Every wrapper names the C function behind it with `#[corresponds(...)]`, so its documentation
//! links to that function's page in the tavrin manual and a search for the C name finds it.

use std::ffi::{c_char, c_int, CStr};
use std::fmt;
use std::ptr::NonNull;

use tavrin::corresponds;

/// The C declarations, as the library's header gives them.
pub mod sys {
    use std::ffi::{c_char, c_int};

    /// The library's opaque pool object.
    #[repr(C)]
    pub struct PoolHandle {
        _private: [u8; 0],
    }

    extern "C" {
        pub fn Pool_create(capacity: usize) -> *mut PoolHandle;
        pub fn Pool_destroy(pool: *mut PoolHandle);
        pub fn Pool_get(pool: *const PoolHandle, index: usize, out: *mut u64) -> c_int;
        pub fn Pool_put(pool: *mut PoolHandle, value: u64) -> c_int;
        pub fn Pool_size(pool: *const PoolHandle) -> usize;
        pub fn Pool_name(pool: *const PoolHandle) -> *const c_char;
        /// The C function is called `type`, a Rust keyword, so it is declared as a raw identifier.
        pub fn r#type(pool: *const PoolHandle) -> c_int;
        pub fn tavrin_version() -> c_int;
    }
}

/// A failure reported by the library: its negative status code.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub struct Error(pub i32);

impl fmt::Display for Error {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "tavrin error {}", self.0)
    }
}

impl std::error::Error for Error {}

fn check(status: c_int) -> Result<(), Error> {
    if status < 0 {
        Err(Error(status))
    } else {
        Ok(())
    }
}

/// The kind of storage behind a pool.
#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum PoolType {
    Fixed,
    Growing,
    Unknown(i32),
}

/// A pool of 64-bit values, owned by the library and released on drop.
pub struct Pool {
    raw: NonNull<sys::PoolHandle>,
}

impl Pool {
    /// Creates an empty pool with room for `capacity` values.
    #[corresponds(Pool_create)]
    pub fn new(capacity: usize) -> Result<Pool, Error> {
        // SAFETY: Pool_create takes any capacity and returns null on failure.
        let raw = unsafe { sys::Pool_create(capacity) };
        NonNull::new(raw).map(|raw| Pool { raw }).ok_or(Error(-1))
    }

    /// The value at `index`, if there is one.
    #[corresponds(Pool_get)]
    pub fn get(&self, index: usize) -> Option<u64> {
        let mut value = 0;
        // SAFETY: the handle is live for as long as `self`, and `value` is a valid output slot.
        let status = unsafe { sys::Pool_get(self.raw.as_ptr(), index, &mut value) };
        check(status).ok().map(|()| value)
    }

    /// Appends a value.
    #[corresponds(Pool_put)]
    pub fn put(&mut self, value: u64) -> Result<(), Error> {
        // SAFETY: the handle is live and uniquely borrowed.
        check(unsafe { sys::Pool_put(self.raw.as_ptr(), value) })
    }

    /// The number of values in the pool.
    #[corresponds(Pool_size)]
    pub fn len(&self) -> usize {
        // SAFETY: the handle is live for as long as `self`.
        unsafe { sys::Pool_size(self.raw.as_ptr()) }
    }

    /// Whether the pool holds no value.
    pub fn is_empty(&self) -> bool {
        self.len() == 0
    }

    /// The pool's name, as the library keeps it.
    #[corresponds(Pool_name)]
    pub fn name(&self) -> &CStr {
        // SAFETY: the library returns a NUL-terminated string that lives as long as the pool.
        unsafe { CStr::from_ptr(sys::Pool_name(self.raw.as_ptr()) as *const c_char) }
    }
}

impl Drop for Pool {
    #[corresponds(Pool_destroy)]
    fn drop(&mut self) {
        // SAFETY: the handle came from Pool_create and is released exactly once.
        unsafe { sys::Pool_destroy(self.raw.as_ptr()) }
    }
}

/// Appends every value of `values`, stopping at the first failure; gives the count appended.
#[corresponds(Pool_put)]
pub fn put_all<I>(pool: &mut Pool, values: I) -> Result<usize, Error>
where
    I: IntoIterator<Item = u64>,
{
    let mut count = 0;
    for value in values {
        pool.put(value)?;
        count += 1;
    }
    Ok(count)
}

/// The kind of storage behind `pool`.
#[corresponds(r#type)]
pub fn pool_type(pool: &Pool) -> PoolType {
    // SAFETY: the handle is live for as long as `pool`.
    match unsafe { sys::r#type(pool.raw.as_ptr()) } {
        0 => PoolType::Fixed,
        1 => PoolType::Growing,
        other => PoolType::Unknown(other),
    }
}

/// The version of the library, as a single number.
#[corresponds(tavrin_version)]
pub fn version() -> i32 {
    // SAFETY: tavrin_version has no preconditions.
    unsafe { sys::tavrin_version() }
}
