//! Documented functions link to their manual pages, and a search for the C name finds them.
//@ doc-link: fn.pool_create.html Pool_create
//@ doc-alias: Pool_create -> fn pool_create
//@ doc-link: fn.pool_documented.html Pool_documented
//@ doc-alias: Pool_documented -> fn pool_documented
//@ doc-link: struct.Pool.html#method.get Pool_get
//@ doc-alias: Pool_get -> method Pool::get
//@ doc-link: struct.Pool.html#method.destroy Pool_destroy
//@ doc-alias: Pool_destroy -> method Pool::destroy
//@ doc-link: trait.Allocator.html#method.alloc Pool_alloc
//@ doc-alias: Pool_alloc -> method Allocator::alloc
//@ doc-link: fn.raw_type.html type
//@ doc-alias: type -> fn raw_type
//@ doc-no-alias: r#type
//@ doc-link: fn.pool_latin.html Pool_é
//@ doc-alias: Pool_é -> fn pool_latin
//@ doc-link: fn.pool_combining.html Pool_x́
//@ doc-alias: Pool_x́ -> fn pool_combining
//@ doc-link: fn.same_name.html same_name
//@ doc-no-alias: same_name
//@ doc-link: inner/fn.pool_nested.html Pool_nested
//@ doc-alias: Pool_nested -> fn pool_nested
use tavrin_macros::corresponds;

#[corresponds(Pool_create)]
pub fn pool_create() {}

/// Makes a pool with a summary of its own.
#[corresponds(Pool_documented)]
pub fn pool_documented() {}

pub struct Pool;
impl Pool {
    #[corresponds(Pool_get)]
    pub fn get(&self) -> u8 {
        0
    }

    /// Gives the pool back.
    #[corresponds(Pool_destroy)]
    pub fn destroy(self) {}
}

pub trait Allocator {
    #[corresponds(Pool_alloc)]
    fn alloc(&mut self) -> usize {
        0
    }
}

#[corresponds(r#type)]
pub fn raw_type() {}

#[corresponds(Pool_é)]
pub fn pool_latin() {}

// x and U+0301 COMBINING ACUTE ACCENT: the doc line's literal escapes the mark, rustdoc shows it.
#[corresponds(Pool_x́)]
pub fn pool_combining() {}

#[corresponds(same_name)]
pub fn same_name() {}

pub mod inner {
    use tavrin_macros::corresponds;

    #[corresponds(Pool_nested)]
    pub fn pool_nested() {}
}
