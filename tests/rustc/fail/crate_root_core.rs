// A `core` of the crate's own at its root does not capture the error tokens' `::core`: the path
// resolves as in the macro's own edition, among the crates, in every edition of the user's.
pub mod core {
    // What the path would find at the crate root: a macro with another message.
    macro_rules! compile_error {
        ($message:tt) => {};
    }
}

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
