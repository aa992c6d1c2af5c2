// A crate that declares `extern crate core;` at its root, as 2015 crates once had to for these
// messages, gets the same messages in every edition.
extern crate core;

mod cases {
    use tavrin_macros::corresponds;

    #[corresponds(type)]
    //            ^^^^ ERROR expected identifier, found keyword `type`
    fn keyword_argument() {}

    #[corresponds(Pool_s)]
    struct NotAFunction;
//  ^^^^^^ ERROR expected `fn`

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn empty_argument() {}
}
