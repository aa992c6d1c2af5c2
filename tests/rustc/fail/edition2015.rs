// Edition 2015, with no `extern crate core;`: every failure is reported with its own message.
//
// In a 2015 crate a path that starts with `::` names the crate root, and the user's tokens carry
// that edition; the path of the error tokens carries the failure's bytes resolved at the call site,
// whose edition is the macro's own.
//@ edition: 2015
extern crate tavrin_macros;

mod cases {
    use tavrin_macros::corresponds;

    #[corresponds(type)]
    //            ^^^^ ERROR expected identifier, found keyword `type`
    fn keyword_argument() {}

    #[corresponds(a b)]
    //              ^ ERROR unexpected token
    fn trailing_token() {}

    #[corresponds(Pool_s)]
    struct NotAFunction;
//  ^^^^^^ ERROR expected `fn`

    #[corresponds(Pool_f)]
    fn without_body();
//                   ^ ERROR expected curly braces

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn empty_argument() {}
}

// The function's name goes through the identifier parse, whose reserved words do not depend on the
// edition: `async`, `try` and `dyn` are refused as names even where edition 2015 allows them.
mod names {
    use tavrin_macros::corresponds;

    #[corresponds(Pool_async)]
    fn async() {}
//     ^^^^^ ERROR expected identifier, found keyword `async`

    #[corresponds(Pool_try)]
    fn try() {}
//     ^^^ ERROR expected identifier, found keyword `try`

    #[corresponds(Pool_dyn)]
    fn dyn() {}
//     ^^^ ERROR expected identifier, found keyword `dyn`
}
