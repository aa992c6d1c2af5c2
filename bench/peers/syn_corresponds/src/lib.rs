// Peer: the same expansion as the C++ library, written as Rust users write attributes, on syn 1.0 and quote.
//
// With the `item-fn` feature (syn's `full`) the item is parsed whole as a function; without it
// only syn's default features are there, so the attributes and visibility are parsed and the
// name is read off the tokens after them. Either way the argument is parsed as one identifier.
use proc_macro::TokenStream;
use proc_macro2::TokenStream as Tokens;
use quote::quote;
use syn::ext::IdentExt;
use syn::{parse_macro_input, Ident};

const MANUAL_BASE: &str = "https://www.tavrin.org/docs/manmaster/man3/";

#[proc_macro_attribute]
pub fn corresponds(args: TokenStream, item: TokenStream) -> TokenStream {
    let c_name = parse_macro_input!(args as Ident).unraw().to_string();
    let function = parse_macro_input!(item as Function);
    let with_alias = c_name != function.name.unraw().to_string();
    let docs = doc_attributes(&c_name, with_alias);
    let Function { attrs, rest, .. } = function;
    quote!(#(#attrs)* #docs #rest).into()
}

fn doc_attributes(c_name: &str, with_alias: bool) -> Tokens {
    let line = format!("This corresponds to [`{c_name}`]({MANUAL_BASE}{c_name}.html).");
    let alias = with_alias.then(|| quote!(#[doc(alias = #c_name)]));
    quote!(#[doc = ""] #[doc = #line] #alias)
}

// The function split where the doc attributes go: its outer attributes, and
// everything after them (visibility, signature, body).
struct Function {
    attrs: Vec<syn::Attribute>,
    name: Ident,
    rest: Tokens,
}

#[cfg(feature = "item-fn")]
impl syn::parse::Parse for Function {
    fn parse(input: syn::parse::ParseStream) -> syn::Result<Self> {
        let syn::ItemFn { attrs, vis, sig, block } = input.parse()?;
        Ok(Function { attrs, name: sig.ident.clone(), rest: quote!(#vis #sig #block) })
    }
}

#[cfg(not(feature = "item-fn"))]
impl syn::parse::Parse for Function {
    fn parse(input: syn::parse::ParseStream) -> syn::Result<Self> {
        let attrs = input.call(syn::Attribute::parse_outer)?;
        let vis: syn::Visibility = input.parse()?;
        let after_vis = input.span();
        let tail: Tokens = input.parse()?;
        let name = function_name(tail.clone())
            .ok_or_else(|| syn::Error::new(after_vis, "expected `fn`"))?;
        Ok(Function { attrs, name, rest: quote!(#vis #tail) })
    }
}

// The identifier after the first `fn` at this level, before any brace group.
#[cfg(not(feature = "item-fn"))]
fn function_name(tokens: Tokens) -> Option<Ident> {
    let mut trees = tokens.into_iter();
    while let Some(tree) = trees.next() {
        match tree {
            proc_macro2::TokenTree::Ident(ident) if ident == "fn" => {
                return match trees.next() {
                    Some(proc_macro2::TokenTree::Ident(name)) => Some(name),
                    _ => None,
                };
            }
            proc_macro2::TokenTree::Group(group)
                if group.delimiter() == proc_macro2::Delimiter::Brace =>
            {
                return None
            }
            _ => {}
        }
    }
    None
}
