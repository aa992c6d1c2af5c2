// Edition 2015 without `extern crate core;`: failures at the user's tokens cannot find `core`.
//
// In a 2015 crate `::core` names the crate root's `core`, and a failure's tokens carry the span of
// the user's token, hence that token's edition. A failure at the call site still resolves, because
// the call site carries the edition of the macro's own crate.
//@ edition: 2015
extern crate tavrin_macros;

mod cases {
    use tavrin_macros::corresponds;

    #[corresponds(type)]
    //            ^^^^ ERROR[>=1.95] cannot find `core` in the crate root
    //            ^^^^ ERROR[<1.95] failed to resolve: you might be missing crate `core`
    fn keyword_argument() {}

    #[corresponds(Pool_s)]
    struct NotAFunction;
//  ^^^^^^ ERROR[>=1.95] cannot find `core` in the crate root
//  ^^^^^^ ERROR[<1.95] failed to resolve: you might be missing crate `core`

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn empty_argument() {}
}
