// The argument of `corresponds` must be exactly one identifier: every way it can fail.
use tavrin_macros::corresponds;

mod empty {
    use tavrin_macros::corresponds;

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn no_argument() {}

    /// The call site is the whole attribute, after the item's other attributes too.
    #[inline]
    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn no_argument_after_attributes() {}

    pub struct Pool;
    impl Pool {
        #[corresponds()]
        //~ call-site ERROR unexpected end of input, expected identifier
        pub fn no_argument_on_method(&self) {}
    }

    #[::tavrin_macros::corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn no_argument_by_path() {}
}

mod not_an_identifier {
    use tavrin_macros::corresponds;

    #[corresponds("Pool_create")]
    //            ^^^^^^^^^^^^^ ERROR expected identifier
    fn string_literal() {}

    #[corresponds(1)]
    //            ^ ERROR expected identifier
    fn integer_literal() {}

    #[corresponds('c')]
    //            ^^^ ERROR expected identifier
    fn char_literal() {}

    #[corresponds('a)]
    //            ^^ ERROR expected identifier
    fn lifetime() {}

    #[corresponds(::a)]
    //            ^ ERROR expected identifier
    fn leading_path_separator() {}

    #[corresponds(#)]
    //            ^ ERROR expected identifier
    fn punctuation() {}

    #[corresponds(-a)]
    //            ^ ERROR expected identifier
    fn minus_before() {}

    #[corresponds((a))]
    //            ^ ERROR expected identifier
    fn parenthesized() {}

    #[corresponds([a])]
    //            ^ ERROR expected identifier
    fn bracketed() {}

    #[corresponds({ a })]
    //            ^ ERROR expected identifier
    fn braced() {}
}

mod trailing_tokens {
    use tavrin_macros::corresponds;

    #[corresponds(a, b)]
    //             ^ ERROR unexpected token
    fn two_identifiers() {}

    #[corresponds(a,)]
    //             ^ ERROR unexpected token
    fn trailing_comma() {}

    #[corresponds(a::b)]
    //             ^ ERROR unexpected token
    fn path() {}

    #[corresponds(a b)]
    //              ^ ERROR unexpected token
    fn two_words() {}

    #[corresponds(a (b))]
    //              ^^^ ERROR unexpected token
    fn group_after() {}

    #[corresponds(a [b c])]
    //              ^^^^^ ERROR unexpected token
    fn bracket_group_after() {}

    #[corresponds(a = "b")]
    //              ^ ERROR unexpected token
    fn key_value() {}

    #[corresponds(r#type r#fn)]
    //                   ^^^^ ERROR unexpected token
    fn two_raw_identifiers() {}
}

mod argument_decides {
    use tavrin_macros::corresponds;

    // Both inputs bad: only the argument's failure is reported.
    #[corresponds(type)]
    //            ^^^^ ERROR expected identifier, found keyword `type`
    struct BadArgumentAndItem;

    #[corresponds()]
    //~ call-site ERROR unexpected end of input, expected identifier
    fn bad_argument_and_no_body();

    #[corresponds(a, b)]
    //             ^ ERROR unexpected token
    enum TrailingTokenAndEnum {}
}

#[corresponds(fn)]
//            ^^ ERROR expected identifier, found keyword `fn`
fn at_the_crate_root() {}
