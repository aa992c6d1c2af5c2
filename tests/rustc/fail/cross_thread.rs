// Failures found on a thread of the compiler's own are reported with the same messages and spans.
//@ unstable-features
//@ compile-flags: -Zproc-macro-execution-strategy=cross-thread -Zproc-macro-backtrace

mod cases {
    use tavrin_macros::corresponds;

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn empty_argument() {}

    #[corresponds(Self)]
    //            ^^^^ ERROR expected identifier, found keyword `Self`
    fn keyword_argument() {}

    #[corresponds(a (b))]
    //              ^^^ ERROR unexpected token
    fn trailing_group() {}

    #[corresponds(Pool_s)]
    pub enum NotAFunction {}
//      ^^^^ ERROR expected `fn`

    #[corresponds(Pool_f)]
    fn without_body(x: u8);
//                        ^ ERROR expected curly braces
}
