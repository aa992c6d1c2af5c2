// Peer: an attribute macro that gives the item back untouched; the price of
// any attribute macro at all (its one request drops the argument stream).
extern crate proc_macro;

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn corresponds(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
