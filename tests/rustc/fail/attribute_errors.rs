// Errors in the outer attributes of annotated items stay at their bytes.
//
// They are rustc's own: the same errors, at the same spans, as with the attribute blanked out. An
// attribute's span runs from its `#` to its `]`, so these also pin the spans of those tokens.
//@ same-errors-without-attribute

mod cases {
    use tavrin_macros::corresponds;

    #[inline(sometimes)]
//  ^^^^^^^^^^^^^^^^^^^^ ERROR[>=1.95] malformed `inline` attribute input
//           ^^^^^^^^^ ERROR[<1.95] invalid argument
    #[corresponds(Pool_inline)]
    pub fn pool_inline() {}

    #[corresponds(Pool_deprecated)]
    #[deprecated(sinse = "1.0")]
//  ^^^^^^^^^^^^^^^^^^^^^^^^^^^^ ERROR[>=1.95] malformed `deprecated` attribute input
//               ^^^^^^^^^^^^^ ERROR[<1.95] unknown meta item 'sinse'
    pub fn pool_deprecated() {}

    pub mod private {
        use tavrin_macros::corresponds;

        #[corresponds(Pool_hidden)]
        fn pool_hidden() {}
    }

    #[corresponds(Pool_caller)]
    pub fn pool_caller() {
        private::pool_hidden()
//               ^^^^^^^^^^^ ERROR function `pool_hidden` is private
    }
}
