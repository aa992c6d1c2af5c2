// Accepted arguments go into the doc line and the alias unchanged, non-ASCII letters too.
//
// A raw identifier names the C function by its bare name: `r#type` is the function `type`.
#![allow(dead_code)]
use tavrin_macros::corresponds;

#[corresponds(Pool_create)]
pub fn mixed_case_and_underscores() {}

#[corresponds(r#type)]
pub fn raw_keyword() {}

#[corresponds(r#Pool_raw)]
pub fn raw_plain_word() {}

#[corresponds(union)]
pub fn word_union() {}

#[corresponds(default)]
pub fn word_default() {}

#[corresponds(macro_rules)]
pub fn word_macro_rules() {}

#[corresponds(auto)]
pub fn word_auto() {}

#[corresponds(Pool_é)]
pub fn non_ascii_latin() {}

#[corresponds(プール)]
pub fn non_ascii_katakana() {}

// x followed by U+0301 COMBINING ACUTE ACCENT, which has no precomposed form: the literal spells it
// with an escape, its value is the character itself.
#[corresponds(Pool_x́)]
pub fn combining_mark() {}

#[corresponds(_pool)]
pub fn leading_underscore() {}

#[corresponds(a)]
pub fn single_letter() {}
