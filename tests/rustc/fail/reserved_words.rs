// Every reserved word is refused as the argument, with the word named in the message.
use tavrin_macros::corresponds;

#[corresponds(_)]
//            ^ ERROR expected identifier, found keyword `_`
fn w01() {}
#[corresponds(abstract)]
//            ^^^^^^^^ ERROR expected identifier, found keyword `abstract`
fn w02() {}
#[corresponds(as)]
//            ^^ ERROR expected identifier, found keyword `as`
fn w03() {}
#[corresponds(async)]
//            ^^^^^ ERROR expected identifier, found keyword `async`
fn w04() {}
#[corresponds(await)]
//            ^^^^^ ERROR expected identifier, found keyword `await`
fn w05() {}
#[corresponds(become)]
//            ^^^^^^ ERROR expected identifier, found keyword `become`
fn w06() {}
#[corresponds(box)]
//            ^^^ ERROR expected identifier, found keyword `box`
fn w07() {}
#[corresponds(break)]
//            ^^^^^ ERROR expected identifier, found keyword `break`
fn w08() {}
#[corresponds(const)]
//            ^^^^^ ERROR expected identifier, found keyword `const`
fn w09() {}
#[corresponds(continue)]
//            ^^^^^^^^ ERROR expected identifier, found keyword `continue`
fn w10() {}
#[corresponds(crate)]
//            ^^^^^ ERROR expected identifier, found keyword `crate`
fn w11() {}
#[corresponds(do)]
//            ^^ ERROR expected identifier, found keyword `do`
fn w12() {}
#[corresponds(dyn)]
//            ^^^ ERROR expected identifier, found keyword `dyn`
fn w13() {}
#[corresponds(else)]
//            ^^^^ ERROR expected identifier, found keyword `else`
fn w14() {}
#[corresponds(enum)]
//            ^^^^ ERROR expected identifier, found keyword `enum`
fn w15() {}
#[corresponds(extern)]
//            ^^^^^^ ERROR expected identifier, found keyword `extern`
fn w16() {}
#[corresponds(false)]
//            ^^^^^ ERROR expected identifier, found keyword `false`
fn w17() {}
#[corresponds(final)]
//            ^^^^^ ERROR expected identifier, found keyword `final`
fn w18() {}
#[corresponds(fn)]
//            ^^ ERROR expected identifier, found keyword `fn`
fn w19() {}
#[corresponds(for)]
//            ^^^ ERROR expected identifier, found keyword `for`
fn w20() {}
#[corresponds(if)]
//            ^^ ERROR expected identifier, found keyword `if`
fn w21() {}
#[corresponds(impl)]
//            ^^^^ ERROR expected identifier, found keyword `impl`
fn w22() {}
#[corresponds(in)]
//            ^^ ERROR expected identifier, found keyword `in`
fn w23() {}
#[corresponds(let)]
//            ^^^ ERROR expected identifier, found keyword `let`
fn w24() {}
#[corresponds(loop)]
//            ^^^^ ERROR expected identifier, found keyword `loop`
fn w25() {}
#[corresponds(macro)]
//            ^^^^^ ERROR expected identifier, found keyword `macro`
fn w26() {}
#[corresponds(match)]
//            ^^^^^ ERROR expected identifier, found keyword `match`
fn w27() {}
#[corresponds(mod)]
//            ^^^ ERROR expected identifier, found keyword `mod`
fn w28() {}
#[corresponds(move)]
//            ^^^^ ERROR expected identifier, found keyword `move`
fn w29() {}
#[corresponds(mut)]
//            ^^^ ERROR expected identifier, found keyword `mut`
fn w30() {}
#[corresponds(override)]
//            ^^^^^^^^ ERROR expected identifier, found keyword `override`
fn w31() {}
#[corresponds(priv)]
//            ^^^^ ERROR expected identifier, found keyword `priv`
fn w32() {}
#[corresponds(pub)]
//            ^^^ ERROR expected identifier, found keyword `pub`
fn w33() {}
#[corresponds(ref)]
//            ^^^ ERROR expected identifier, found keyword `ref`
fn w34() {}
#[corresponds(return)]
//            ^^^^^^ ERROR expected identifier, found keyword `return`
fn w35() {}
#[corresponds(Self)]
//            ^^^^ ERROR expected identifier, found keyword `Self`
fn w36() {}
#[corresponds(self)]
//            ^^^^ ERROR expected identifier, found keyword `self`
fn w37() {}
#[corresponds(static)]
//            ^^^^^^ ERROR expected identifier, found keyword `static`
fn w38() {}
#[corresponds(struct)]
//            ^^^^^^ ERROR expected identifier, found keyword `struct`
fn w39() {}
#[corresponds(super)]
//            ^^^^^ ERROR expected identifier, found keyword `super`
fn w40() {}
#[corresponds(trait)]
//            ^^^^^ ERROR expected identifier, found keyword `trait`
fn w41() {}
#[corresponds(true)]
//            ^^^^ ERROR expected identifier, found keyword `true`
fn w42() {}
#[corresponds(try)]
//            ^^^ ERROR expected identifier, found keyword `try`
fn w43() {}
#[corresponds(type)]
//            ^^^^ ERROR expected identifier, found keyword `type`
fn w44() {}
#[corresponds(typeof)]
//            ^^^^^^ ERROR expected identifier, found keyword `typeof`
fn w45() {}
#[corresponds(unsafe)]
//            ^^^^^^ ERROR expected identifier, found keyword `unsafe`
fn w46() {}
#[corresponds(unsized)]
//            ^^^^^^^ ERROR expected identifier, found keyword `unsized`
fn w47() {}
#[corresponds(use)]
//            ^^^ ERROR expected identifier, found keyword `use`
fn w48() {}
#[corresponds(virtual)]
//            ^^^^^^^ ERROR expected identifier, found keyword `virtual`
fn w49() {}
#[corresponds(where)]
//            ^^^^^ ERROR expected identifier, found keyword `where`
fn w50() {}
#[corresponds(while)]
//            ^^^^^ ERROR expected identifier, found keyword `while`
fn w51() {}
#[corresponds(yield)]
//            ^^^^^ ERROR expected identifier, found keyword `yield`
fn w52() {}
