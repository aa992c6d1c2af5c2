//! The `corresponds` attribute for Rust bindings to the tavrin C library.
//!
//! Put `#[corresponds(C_name)]` on a function that wraps the C function `C_name`. The function
//! comes back with three documentation attributes: an empty doc line, the line
//! "This corresponds to [`C_name`](https://www.tavrin.org/docs/manmaster/man3/C_name.html)." and
//! `#[doc(alias = "C_name")]`. So the wrapper's documentation links to the manual page of the C
//! function, and a search for the C name finds the wrapper.
//!
//! ```
//! use tavrin::corresponds;
//!
//! /// Creates a pool.
//! #[corresponds(Pool_create)]
//! pub fn create() -> u32 {
//!     7
//! }
//!
//! assert_eq!(create(), 7);
//! ```
//!
//! A malformed argument or item is a compile error at the offending token:
//!
//! ```compile_fail
//! use tavrin::corresponds;
//!
//! // error: expected identifier, found keyword `type`
//! #[corresponds(type)]
//! pub fn pool_type() {}
//! ```
//!
//! The attribute comes from a shared object written in C++ that the build script compiles for the
//! very rustc that cargo runs; the package needs only a C++20 compiler (g++ 12 or clang 14) to build.

// The nightly rustdoc that docs.rs runs (with `--cfg docsrs`) can show a doc-only stand-in as the
// attribute macro it stands for. The build script sets `tavrin_nightly_rustdoc` only for a rustdoc
// that takes `#![feature]`: a stable one given `--cfg docsrs` gets the stand-in that stable shows.
#![cfg_attr(all(doc, docsrs, tavrin_nightly_rustdoc), feature(macro_attr))]

// `cargo doc` hands rustdoc only the deps folder, as `-L dependency=`, and none of the build
// script's search paths: rustc never looks a crate named here up in a `dependency` path, so while
// this crate itself is documented the shared object cannot be loaded, and a stable rustdoc has no
// way to document an attribute macro written in this crate. A dependent's rustdoc loads it through
// this crate's compiled metadata, and this crate's doctests get the build script's search path.
// On this crate's own page a doc-only `macro_rules!` stands in for it: an attribute one under
// docs.rs's flags on a nightly, a bang one, all that a stable rustdoc shows, elsewhere.
#[cfg(not(doc))]
extern crate tavrin_macros;

#[cfg(not(doc))]
pub use tavrin_macros::corresponds;

// The attribute's documentation, for the stand-in of either rustdoc.
#[cfg(doc)]
macro_rules! corresponds_docs {
    () => {
        r#"The attribute `#[corresponds(C_name)]`, for a function with a body that wraps the C
function `C_name`.

It adds, after the function's own outer attributes:

```text
#[doc = ""]
#[doc = "This corresponds to [`C_name`](https://www.tavrin.org/docs/manmaster/man3/C_name.html)."]
#[doc(alias = "C_name")]
```

The alias is left out when `C_name` equals the function's own name. The argument is exactly one
identifier (a raw one like `r#type` too); anything else, or an item that is not a function
with a body, is a compile error at the offending token.

This is an attribute macro, used as `#[corresponds(C_name)]`."#
    };
}

#[cfg(all(doc, docsrs, tavrin_nightly_rustdoc))]
#[doc = corresponds_docs!()]
#[macro_export]
macro_rules! corresponds {
    attr($c_name:ident) ($($item:tt)*) => { $($item)* };
}

#[cfg(all(doc, not(all(docsrs, tavrin_nightly_rustdoc))))]
#[doc = corresponds_docs!()]
#[macro_export]
macro_rules! corresponds {
    ($c_name:ident) => {};
}
