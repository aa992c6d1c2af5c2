// The declaration crate: compiled by the rustc that will load the library,
// only so that its metadata (and the crate hash in it) can be embedded in
// the C++ library. The body here is never run: the C++ run entry replaces it.
extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn corresponds(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
