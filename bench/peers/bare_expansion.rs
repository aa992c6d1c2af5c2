// Peer: the same expansion as the C++ library, written in Rust on bare
// `proc_macro` as cheaply as Rust allows: the two inputs taken apart, one
// concat per new group, one output concat (seven requests), nothing lexed.
// It checks only what it can see at the item's top level.
extern crate proc_macro;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

const MANUAL_BASE: &str = "https://www.tavrin.org/docs/manmaster/man3/";

#[proc_macro_attribute]
pub fn corresponds(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut args = args.into_iter();
    let c_name = match (args.next(), args.next()) {
        (Some(TokenTree::Ident(ident)), None) => {
            let text = ident.to_string();
            match text.strip_prefix("r#") {
                Some(bare) => bare.to_owned(),
                None => text,
            }
        }
        (Some(tree), _) => return compile_error("expected identifier", tree.span()),
        (None, _) => return compile_error("expected identifier", Span::call_site()),
    };

    let trees: Vec<TokenTree> = item.into_iter().collect();
    let attributes_end = outer_attributes_end(&trees);
    let fn_name = match function_name(&trees[attributes_end..]) {
        Some(name) => name,
        None => {
            let span = trees.get(attributes_end).map_or_else(Span::call_site, TokenTree::span);
            return compile_error("expected `fn`", span);
        }
    };

    let mut out = Vec::with_capacity(trees.len() + 6);
    let mut trees = trees.into_iter();
    out.extend(trees.by_ref().take(attributes_end));
    append_doc_attributes(&mut out, &c_name, c_name != fn_name);
    out.extend(trees);
    out.into_iter().collect()
}

// Index of the first tree after the leading `#` `[...]` pairs.
fn outer_attributes_end(trees: &[TokenTree]) -> usize {
    let mut i = 0;
    while let (Some(TokenTree::Punct(p)), Some(TokenTree::Group(g))) = (trees.get(i), trees.get(i + 1)) {
        if p.as_char() != '#' || g.delimiter() != Delimiter::Bracket {
            break;
        }
        i += 2;
    }
    i
}

// The identifier after the first top-level `fn`, if there is one before a body.
fn function_name(trees: &[TokenTree]) -> Option<String> {
    let mut rest = trees.iter();
    while let Some(tree) = rest.next() {
        match tree {
            TokenTree::Ident(ident) if ident.to_string() == "fn" => {
                return match rest.next() {
                    Some(TokenTree::Ident(name)) => {
                        let text = name.to_string();
                        Some(text.strip_prefix("r#").map(str::to_owned).unwrap_or(text))
                    }
                    _ => None,
                };
            }
            TokenTree::Group(g) if g.delimiter() == Delimiter::Brace => return None,
            _ => {}
        }
    }
    None
}

fn append_doc_attributes(out: &mut Vec<TokenTree>, c_name: &str, with_alias: bool) {
    let line = format!("This corresponds to [`{c_name}`]({MANUAL_BASE}{c_name}.html).");
    out.push(pound());
    out.push(bracket(name_value("doc", Literal::string(""))));
    out.push(pound());
    out.push(bracket(name_value("doc", Literal::string(&line))));
    if with_alias {
        let alias: TokenStream = name_value("alias", Literal::string(c_name)).into_iter().collect();
        out.push(pound());
        out.push(bracket(vec![
            TokenTree::Ident(Ident::new("doc", Span::call_site())),
            TokenTree::Group(Group::new(Delimiter::Parenthesis, alias)),
        ]));
    }
}

fn pound() -> TokenTree {
    TokenTree::Punct(Punct::new('#', Spacing::Alone))
}

fn name_value(name: &str, value: Literal) -> Vec<TokenTree> {
    vec![
        TokenTree::Ident(Ident::new(name, Span::call_site())),
        TokenTree::Punct(Punct::new('=', Spacing::Alone)),
        TokenTree::Literal(value),
    ]
}

fn bracket(inner: Vec<TokenTree>) -> TokenTree {
    TokenTree::Group(Group::new(Delimiter::Bracket, inner.into_iter().collect()))
}

// `::core::compile_error!("message")` at `span`, as the C++ library reports.
fn compile_error(message: &str, span: Span) -> TokenStream {
    let mut colon = Punct::new(':', Spacing::Joint);
    colon.set_span(span);
    let tokens = vec![
        TokenTree::Punct(colon.clone()),
        TokenTree::Punct(with_span(Punct::new(':', Spacing::Alone), span)),
        TokenTree::Ident(Ident::new("core", span)),
        TokenTree::Punct(colon),
        TokenTree::Punct(with_span(Punct::new(':', Spacing::Alone), span)),
        TokenTree::Ident(Ident::new("compile_error", span)),
        TokenTree::Punct(with_span(Punct::new('!', Spacing::Alone), span)),
        {
            let mut literal = Literal::string(message);
            literal.set_span(span);
            let mut group = Group::new(Delimiter::Brace, TokenTree::Literal(literal).into());
            group.set_span(span);
            TokenTree::Group(group)
        },
    ];
    tokens.into_iter().collect()
}

fn with_span(mut punct: Punct, span: Span) -> Punct {
    punct.set_span(span);
    punct
}
