// The signature grammar through the fake host: fragments each production
// must accept, and fragments it must refuse, with the message and the byte
// range it points at.
//
// In a fragment's text, `$( ... )` stands for an invisible group (the form a
// `macro_rules!` fragment reaches a macro in) holding the tokens between the
// parentheses; the group's opening delimiter is the `$`. `$()` is an empty
// one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/whole_stream.h"
#include "fake_host.h"
#include "syntax/grammar.h"

namespace tavrin {
namespace {

using syntax::Cursor;
using syntax::Status;
using testing::ByteRange;
using testing::FakeHost;

// Opens groups from the fake host, and turns every `$` followed by a
// parenthesized group into an invisible group of that group's contents.
class FragmentOpener : public syntax::GroupOpener {
 public:
  // Keeps a reference to the host without owning it, so the host must outlive the opener. parse()
  // declares the host first, which makes it the last of the two to be destroyed.
  explicit FragmentOpener(FakeHost& host) : host_(host) {}

  // Serves two kinds of handle. One made by wrap() is answered from the map, and any other goes to
  // the host, whose trees are then wrapped in turn. Fragments inside an ordinary group are
  // therefore made when the parse opens that group, not before.
  std::vector<TokenTree> open(StreamHandle stream) override {
    // Counted before the lookup, so that entering an invisible group costs the same as entering a
    // bracketed one. A second opening of the same stream counts again, which is how a repeated
    // look shows up in the test of entered groups.
    ++opened;
    // This lookup has to come first, because the host did not issue the made handles and cannot
    // resolve them. The stored trees were wrapped when they were stored, so they go back as they
    // are, in a copy that leaves the map's entry intact for another opening.
    if (auto it = fragments_.find(stream.handle); it != fragments_.end()) return it->second;
    // Wrapping happens on each opening of a host stream. Opening one twice would make its inner
    // fragments again under new handles, with the same contents and spans.
    return wrap(host_.direct_opener().open(stream));
  }

  // Groups the parse entered.
  size_t opened = 0;

  // Builds a new list in which a `$` and the parentheses after it become one tree, and everything
  // else is copied. For `&$(u8)` the three trees `&`, `$` and `(u8)` become two: `&` and an
  // invisible group holding `u8`. It leaves `opened` alone, so making fragments is not counted as
  // the parse entering them.
  std::vector<TokenTree> wrap(std::vector<TokenTree> trees) {
    std::vector<TokenTree> out;
    for (size_t i = 0; i < trees.size(); ++i) {
      // The pointers taken here and on the next line point into `trees`, which the loop does not
      // change, so they stay valid while `out` grows.
      const auto* dollar = std::get_if<Punct>(&trees[i]);
      // A `$` that is the last tree has no successor to look at. The bound check turns that case
      // into a null pointer, which the test below treats as no fragment.
      const auto* parens = i + 1 < trees.size() ? std::get_if<Group>(&trees[i + 1]) : nullptr;
      if (!dollar || dollar->ch != '$' || !parens || parens->delimiter != Delimiter::Parenthesis) {
        // An ordinary group is copied unopened, even if its contents hold fragments. Those wait
        // for open(), so a group that the parse skips has nothing made for it.
        out.push_back(trees[i]);
        continue;
      }
      // The spans are in the order open, close, entire. With the `$` as the opening delimiter, a
      // message about the group as a whole lands on the `$`: in `x: $(struct)` it is byte 3, and
      // not the parenthesis at byte 4. The stream starts out absent, and for `$()` it stays so,
      // since empty parentheses have no stream to take over.
      Group invisible{Delimiter::None, std::nullopt, {dollar->span, parens->span.close, parens->span.entire}};
      if (parens->stream) {
        // Handles far from the host's own numbering, taken before the
        // contents are wrapped, since those may hold fragments of their own.
        const StreamHandle handle{0xE0000000u + static_cast<uint32_t>(fragments_.size())};
        // The empty entry reserves the number by making the map one larger before the recursion
        // below. In `$($(u8))` the outer group takes 0xE0000000 and the inner one 0xE0000001.
        // Without the reservation both would take 0xE0000000, and the outer contents would
        // overwrite the inner ones, leaving a group that contains itself.
        fragments_[handle.handle] = {};
        // The host's opener is called directly, not through open(), so that this preparation stays
        // out of the count. The recursion may insert further entries, which is harmless here
        // because a std::map insertion does not move or invalidate the existing ones.
        fragments_[handle.handle] = wrap(host_.direct_opener().open(*parens->stream));
        // Set to the made handle and not to the stream of the parentheses, so that opening the
        // group finds the wrapped contents in the map.
        invisible.stream = handle;
      }
      out.push_back(invisible);
      // Steps over the parentheses as well, since they are now inside the invisible group.
      // Otherwise the next round would add them a second time, as a visible group.
      ++i;
    }
    return out;
  }

 private:
  // Used for its direct opener, both to answer open() and to read the contents of new fragments.
  FakeHost& host_;
  // Wrapped contents of the made groups, by handle. The map's size doubles as the next free
  // number, so entries must not be erased: after a removal a new fragment could get a handle that
  // is still in use and replace its contents.
  std::map<uint32_t, std::vector<TokenTree>> fragments_;
};

// The parts of the grammar that a table row can name. The order of the enumerators is tied to the
// names in name_of(), which are looked up by position, so a new one needs its name at the same
// place there, besides a case in run().
enum class Production {
  Attributes,
  Visibility,
  GenericParams,
  FnParams,  // the contents of the parameter list
  ReturnType,
  WhereClause,
  Type,
  Pattern,
  // From the generic parameters to the body:
  // `<T>(x: T) -> T where T: Clone { ... }`.
  Signature,
};

// The label for a production in failure messages, found by using the enumerator's value as an
// index.
const char* name_of(Production p) {
  // One name for each enumerator, in declaration order: Type has the value 6 and so gets the
  // seventh entry, "type". An enumerator without an entry would shift the labels after it, or read
  // past the end of the array.
  static constexpr const char* kNames[] = {"attributes",  "visibility", "generic params",
                                           "fn params",   "return type", "where clause",
                                           "type",        "pattern",     "signature"};
  return kNames[static_cast<int>(p)];
}

// Runs one production from the cursor's position and returns its status. It does not check that
// the input is used up; parse() gets that from parse_whole_stream(), so leftovers are handled
// alike for all productions.
Status run(Production p, Cursor& c) {
  switch (p) {
    case Production::Attributes: return syntax::parse_outer_attributes(c);
    case Production::Visibility: return syntax::parse_visibility(c);
    case Production::GenericParams: return syntax::parse_generic_params(c);
    case Production::FnParams: return syntax::parse_fn_params(c);
    case Production::ReturnType: return syntax::parse_return_type(c);
    case Production::WhereClause: return syntax::parse_where_clause(c);
    case Production::Type: return syntax::parse_type(c);
    case Production::Pattern: return syntax::parse_pattern(c);
    // The one case composed here from several productions, to test how they hand over to each
    // other: where a return type or a where clause stops decides whether the body's braces are
    // found. The generics, the return type and the where clause may each be absent, as in `() {}`,
    // while the parentheses and the body must be there.
    case Production::Signature:
      TAVRIN_TRY(syntax::parse_generic_params(c));
      // The parameter grammar works on the contents of a list, so in_group() supplies the
      // parentheses around it. A token left over inside them is refused at that token: in `(x: u8
      // y) {}` the message is at the `y`, byte 7.
      TAVRIN_TRY(syntax::in_group(c, Delimiter::Parenthesis, syntax::parse_fn_params));
      TAVRIN_TRY(syntax::parse_return_type(c));
      TAVRIN_TRY(syntax::parse_where_clause(c));
      // The body is stepped over without being opened, so its contents do not matter to the parse
      // and add nothing to the count of entered groups. It may also sit in an invisible group, as
      // in `() -> $(u8) $({})`.
      return syntax::skip_group(c, Delimiter::Brace);
  }
  // Reached just for a value outside the enumerators. The switch has no default, so that compilers
  // which check enum switches can report a production left out of it.
  return Status::ok();
}

// The production over the whole text, inside the frame's leftover and
// trailing-token checks. A fresh host per text, so the text starts at
// offset 0 of its source map.
struct Outcome {
  // Decides which of the other fields count: the two that tell the place are filled in on failure
  // and keep their defaults otherwise.
  Status status;
  // True when the failure carries the call-site span, which stands for the end of the top-level
  // input. There is no byte of the text to compare in that case.
  bool at_call_site = false;
  ByteRange range;
  // Filled in on success and on failure alike, as the number of calls to FragmentOpener::open()
  // during the parse.
  size_t groups_entered = 0;
};

// Goes from text to trees, wraps the top level, parses, and then translates the failure's span
// into bytes of the text. Everything the tables compare comes out of this one function, so the
// tests differ just in what they look at in the outcome.
Outcome parse(Production p, std::string_view text) {
  FakeHost host;
  FragmentOpener opener(host);
  const StreamHandle stream = host.add_stream(text);
  // The top-level trees have to be wrapped by hand, as they do not pass through open(); deeper
  // ones are wrapped when the buffer asks the opener for them. The call-site span is handed over
  // for the buffer to use where the input ends, which is what at_call_site looks for below.
  syntax::TokenBuffer buffer(opener.wrap(host.trees(stream)), host.globals().call_site, opener);
  Outcome out;
  // A production that stops early does not pass as accepted. For `pub(crate) x` the visibility
  // ends before the `x`, and the leftover is refused as an unexpected token at bytes 11 to 12.
  out.status = diagnostics::parse_whole_stream(buffer, [p](Cursor& c) { return run(p, c); });
  // Read after the parse, since the opener counts while the parse runs.
  out.groups_entered = opener.opened;
  // A successful status has no failure to read a span from, so the place is looked up in this
  // branch alone.
  if (out.status.failed()) {
    out.at_call_site = host.is_call_site(out.status.failure().span);
    // The span is resolved to plain offsets here because the host, which holds the source map, is
    // gone once the function returns.
    out.range = host.range(out.status.failure().span);
  }
  return out;
}

// A row passes if the production takes the whole text. What the text was parsed as is not
// compared, so a row cannot tell two readings of the same tokens apart.
struct Accepted {
  Production production;
  std::string_view text;
};

// Short names for the production column, so that a table row fits on a line.
constexpr Production kAttributes = Production::Attributes;
constexpr Production kVisibility = Production::Visibility;
constexpr Production kGenerics = Production::GenericParams;
constexpr Production kParams = Production::FnParams;
constexpr Production kReturn = Production::ReturnType;
constexpr Production kWhere = Production::WhereClause;
constexpr Production kType = Production::Type;
constexpr Production kPattern = Production::Pattern;
constexpr Production kSignature = Production::Signature;

// The rows with an empty text mark the productions that may be absent: attributes, visibility,
// generic parameters, parameters, return type and where clause. A type or a pattern may not, and
// the table of refusals holds their empty texts. Many fragment rows repeat a plain form with one
// part wrapped, since a group must not change what is accepted.
const Accepted kAccepted[] = {
    // Outer attributes, doc comments among them.
    {kAttributes, ""},
    {kAttributes, "#[inline]"},
    {kAttributes, "#[doc = \"x\"] #[cfg(all(test, unix))]"},
    {kAttributes, "/// A doc line.\n#[must_use]"},

    // Visibility, plain and as a `$v:vis` fragment.
    {kVisibility, ""},
    {kVisibility, "pub"},
    {kVisibility, "pub(crate)"},
    {kVisibility, "pub(self)"},
    {kVisibility, "pub(super)"},
    {kVisibility, "pub(in crate::a::b)"},
    {kVisibility, "pub(in super::super)"},
    {kVisibility, "pub(in self)"},
    {kVisibility, "$(pub(crate))"},
    {kVisibility, "$(pub)"},
    {kVisibility, "$()"},
    {kVisibility, "$() $()"},

    // Generic parameters.
    {kGenerics, ""},
    {kGenerics, "<>"},
    {kGenerics, "<T>"},
    {kGenerics, "<T,>"},
    {kGenerics, "<'a>"},
    {kGenerics, "<'a:>"},
    {kGenerics, "<'a: 'b + 'c, 'b, 'c,>"},
    {kGenerics, "<'a: 'b +>"},
    {kGenerics, "<T: Clone + ?Sized + 'a + for<'x> Fn(&'x u8)>"},
    {kGenerics, "<T:>"},
    {kGenerics, "<T: Clone +>"},
    {kGenerics, "<T = u8>"},
    {kGenerics, "<T: Clone = Vec<u8>>"},
    {kGenerics, "<T: Iterator<Item = u8>, U: IntoIterator<Item: Clone>>"},
    {kGenerics, "<F: Fn() -> u8 + Send + 'static>"},
    {kGenerics, "<F: FnMut(&mut u8, u16) -> Result<(), E>>"},
    {kGenerics, "<T: (Clone) + (?Sized) + (for<'a> Tr<'a>)>"},
    {kGenerics, "<T: ::std::fmt::Debug + std::ops::Add<Output = T>>"},
    {kGenerics, "<F: AsyncFn(u8) -> u8>"},
    {kGenerics, "<const N: usize>"},
    {kGenerics, "<const N: usize = 3>"},
    {kGenerics, "<const N: usize = { 1 + 2 }>"},
    {kGenerics, "<const N: usize = M>"},
    {kGenerics, "<const N: i32 = -1, const B: bool = true, const C: char = 'x'>"},
    {kGenerics, "<#[cfg(x)] T, #[may_dangle] 'a, #[cfg(y)] const N: u8>"},
    {kGenerics, "<T: Tr<<U as Tr>::X>>"},
    {kGenerics, "<T: Tr<Vec<Vec<u8>>>>"},
    {kGenerics, "<T: $(Clone), U: $(Clone) + Send, V: Tr<$(u8)>>"},
    {kGenerics, "<r#T: r#Tr>"},
    // Lifetimes as `$l:lifetime` fragments, which come wrapped.
    {kGenerics, "<$('a), $('b): $('a) + 'c, T: $('a) + Send>"},
    {kGenerics, "<F: for<$('a)> Fn(&$('a) u8)>"},
    {kGenerics, "<'a: $('b) + $('c), T: Tr<$('a)> + $('a)>"},
    // Const defaults as `$x:literal` fragments, which may hold a negation.
    {kGenerics, "<const N: i32 = $(3), const M: i32 = -$(1), const O: i32 = $(-1), const B: bool = $(true)>"},

    // Parameters: receivers.
    {kParams, ""},
    {kParams, "self"},
    {kParams, "self,"},
    {kParams, "mut self"},
    {kParams, "&self"},
    {kParams, "&mut self"},
    {kParams, "&'a self"},
    {kParams, "&'a mut self, x: u8"},
    {kParams, "self: Box<Self>"},
    {kParams, "mut self: Pin<&mut Self>"},
    {kParams, "self: &Self"},
    {kParams, "#[cfg(x)] &self"},
    // Patterns.
    {kParams, "x: u8, y: u16,"},
    {kParams, "#[cfg(x)] x: u8, #[allow(unused)] y: u16"},
    {kParams, "ref x: u8, ref mut y: u8, mut z: u8"},
    {kParams, "x @ 1..=5: u8"},
    {kParams, "_: u8"},
    {kParams, "(a, b): (u8, u8), (a, ..): (u8, u8), (x,): (u8,), (): ()"},
    {kParams, "S { a, b: x, .. }: S"},
    {kParams, "S { ref a, mut b, 0: c, #[cfg(x)] d }: S"},
    {kParams, "S {}: S"},
    {kParams, "S(a, b): S, S(..): S"},
    {kParams, "[a, b, ..]: [u8; 3], [first, rest @ ..]: [u8; 3]"},
    {kParams, "&x: &u8, &mut x: &mut u8, &&x: &&u8, &(a, b): &(u8, u8)"},
    {kParams, "(1 | 2): u8, (A | B): E, (| A | B): E"},
    {kParams, "A::B: E, ::a::B: E, <T>::C: u8, <T as Tr>::C: u8, Self: Self"},
    {kParams, "Self { a }: Self, Self(a): Self, E::V { x, .. }: E, A::<u8>::B: E"},
    {kParams, "m!(x): u8, m![x]: u8, m! {x}: u8, a::m!(): u8"},
    {kParams, "1: u8, -1: i8, 1.5: f32, true: bool, b'a': u8, \"s\": &str"},
    {kParams, "'a'..='z': char, 1..=5: u8, ..=5: u8, 5..: u8, 1..5: u8, ..5: u8"},
    {kParams, "-5..=-1: i8, A::MIN..=A::MAX: u8, b'a'..=b'z': u8"},
    {kParams, "(5.., x): (u8, u8), [..=5, 6..]: [u8; 2]"},
    {kParams, "r#type: u8, union: u8, default: u8"},
    {kParams, "x: impl Fn(u8) -> u8 + Send"},
    // C-variadics.
    {kParams, "x: u8, ..."},
    {kParams, "x: u8, ...,"},
    {kParams, "x: u8, args: ..."},
    {kParams, "x: u8, #[cfg(x)] ..."},
    // Unnamed parameters of 2015 trait methods.
    {kParams, "u8, &u8, Vec<u8>"},
    {kParams, "&self, u8"},
    // Fragments.
    {kParams, "$(x): u8, x: $(u8), $((a, b)): $((u8, u8))"},
    {kParams, "$(Some(x)): Option<u8>, $(S { a }): S, $(1)..=$(5): u8"},
    {kParams, "$(Some)(x): Option<u8>, $(a::S) { a }: S, $(a::S)..=$(a::T): u8"},
    {kParams, "x: $() u8"},
    {kParams, "&$('a) mut self, x: &$('a) u8, y: Foo<$('a), u8>"},
    {kParams, "&$('a) self, x: &$($('a)) mut u8"},
    // Literal patterns and range ends as `$x:literal` fragments.
    {kParams, "-$(1): i8, $(-1): i8, $(true): bool, $(\"s\"): &str"},
    {kParams, "-$(5)..=$(-1): i8, $(-5)..=-$(1): i8, ..=-$(5): i8, 1..=$(5): u8, $(1)..: u8"},
    {kParams, "f: extern $(\"C\") fn()"},

    // Return types.
    {kReturn, ""},
    {kReturn, "-> u8"},
    {kReturn, "-> !"},
    {kReturn, "-> Self"},
    {kReturn, "-> &'static str"},
    {kReturn, "-> impl Trait + 'a + Send"},
    {kReturn, "-> impl Iterator<Item = u8> + use<'a, T, Self>"},
    {kReturn, "-> impl use<> + Sized"},
    {kReturn, "-> impl Fn() -> u8"},
    {kReturn, "-> Box<dyn Fn(u8) -> u8 + Send + 'static>"},
    {kReturn, "-> $(Vec<u8>)"},
    {kReturn, "-> $($(u8))"},
    {kReturn, "-> Box<dyn Send + $('a)> + use<$('a)>"},
    {kReturn, "-> impl Sized + use<$('a), T>"},

    // Where clauses.
    {kWhere, ""},
    {kWhere, "where"},
    {kWhere, "where T: Clone"},
    {kWhere, "where T: Clone,"},
    {kWhere, "where T:"},
    {kWhere, "where 'a: 'b"},
    {kWhere, "where 'a: 'b + 'c,"},
    {kWhere, "where 'a:"},
    {kWhere, "where for<'a> F: Fn(&'a u8)"},
    {kWhere, "where T: Clone, 'a: 'b, for<'a> F: Fn(&'a u8), Vec<T>: Debug, <T as Tr>::X: Copy,"},
    {kWhere, "where Self: Sized, [T; 3]: Tr, (): Tr, &'a T: Tr, T::Item: Tr, for<'a> &'a T: Tr"},
    {kWhere, "where $(T): Clone, T: $(Clone), $(Vec<T>): $(Tr) + Send"},
    {kWhere, "where u8: $('a), $('a): $('b) + 'c"},
    {kWhere, "where for<$('a)> F: Fn(&$('a) u8), T: Tr<$('a)> + $('a), for<$('a)> &$('a) T: Tr"},

    // Types: paths.
    {kType, "u8"},
    {kType, "Vec<T>"},
    {kType, "HashMap<K, V>"},
    {kType, "HashMap<K, V,>"},
    {kType, "Vec<Vec<u8>>"},
    {kType, "Vec<Vec<Vec<u8>>>"},
    {kType, "Vec<Vec<u8> >"},
    {kType, "Vec::<u8>"},
    {kType, "std::vec::Vec<u8>"},
    {kType, "::std::vec::Vec<u8>"},
    {kType, "crate::A"},
    {kType, "self::A"},
    {kType, "super::super::A"},
    {kType, "Self"},
    {kType, "Self::Item"},
    {kType, "r#type::r#fn"},
    {kType, "union::default"},
    {kType, "<T as Trait>::X"},
    {kType, "<T>::X"},
    {kType, "<Vec<T> as IntoIterator>::Item"},
    {kType, "<T as Tr<u8>>::X<'a>::Y"},
    {kType, "<<T as A>::X as B>::Y"},
    {kType, "Vec<<T as Tr>::X>"},
    {kType, "Foo<<T>::X>"},
    // Generic arguments.
    {kType, "Iterator<Item = u8>"},
    {kType, "Tr<A, Item = u8>"},
    {kType, "Tr<Item: Clone + Send>"},
    {kType, "Tr<Item<'a> = &'a u8>"},
    {kType, "Tr<Item<'a>: Clone>"},
    {kType, "Foo<3>"},
    {kType, "Foo<{N + 1}>"},
    {kType, "Foo<-1>"},
    {kType, "Foo<N>"},
    {kType, "Foo<true, 'c', b'a'>"},
    {kType, "Foo<'a, T, 3>"},
    {kType, "Foo<'static, '_, 'a,>"},
    {kType, "Foo<'a, { N }>"},
    {kType, "Option<fn() -> u8>"},
    {kType, "Fn(A) -> B"},
    {kType, "Fn()"},
    {kType, "Fn(A, B,)"},
    {kType, "Fn::(A) -> B"},
    // References, pointers, slices, arrays, tuples.
    {kType, "&'a mut T"},
    {kType, "&T"},
    {kType, "&&T"},
    {kType, "&'a &'b mut T"},
    {kType, "*const T"},
    {kType, "*mut T"},
    {kType, "*const *mut T"},
    {kType, "[T]"},
    {kType, "[T; 3]"},
    {kType, "[T; N * 2]"},
    {kType, "[u8; { N }]"},
    {kType, "[u8; size_of::<T>()]"},
    {kType, "[[u8; 3]; 4]"},
    {kType, "()"},
    {kType, "(T,)"},
    {kType, "(A, B)"},
    {kType, "(A, B,)"},
    {kType, "(T)"},
    {kType, "((T))"},
    // Function pointers.
    {kType, "fn()"},
    {kType, "fn(A, B) -> R"},
    {kType, "for<'a> fn(&'a u8) -> &'a u8"},
    {kType, "unsafe fn()"},
    {kType, "extern \"C\" fn(u8)"},
    {kType, "extern fn()"},
    {kType, "unsafe extern \"C\" fn(u8, ...)"},
    {kType, "unsafe extern \"C-unwind\" fn(x: u8, ...) -> !"},
    {kType, "fn(x: u8, _: u16)"},
    {kType, "fn(#[cfg(x)] u8)"},
    {kType, "fn() -> fn() -> u8"},
    // Trait objects and `impl Trait`.
    {kType, "impl Trait"},
    {kType, "impl Trait + 'a + Send"},
    {kType, "impl for<'a> Fn(&'a u8)"},
    {kType, "impl ?Sized + Tr"},
    {kType, "impl AsyncFn() -> u8"},
    {kType, "impl Sized + use<'a, T>"},
    {kType, "dyn Trait"},
    {kType, "dyn Trait + Send + 'a"},
    {kType, "dyn 'a + Trait"},
    {kType, "dyn for<'a> Fn(&'a u8)"},
    {kType, "Box<dyn Trait + Send>"},
    {kType, "Box<Trait + Send>"},
    {kType, "Box<for<'a> Fn(&'a u8)>"},
    {kType, "&(dyn Trait + Send)"},
    // 2015 code may name a type `dyn`.
    {kType, "dyn"},
    {kType, "dyn::A"},
    {kType, "!"},
    {kType, "_"},
    {kType, "Vec<_>"},
    // Macros in type position.
    {kType, "m!()"},
    {kType, "m!(u8)"},
    {kType, "m![u8]"},
    {kType, "m!{u8}"},
    {kType, "a::m!(x)"},
    // Fragments.
    {kType, "$(u8)"},
    {kType, "Vec<$(u8)>"},
    {kType, "&$(u8)"},
    {kType, "[$(u8); $(N)]"},
    {kType, "impl $(Tr)"},
    {kType, "dyn $(Tr) + Send"},
    // An `$e:expr` fragment: the leftover that the look-ahead for a type
    // met inside it is dropped with the look-ahead.
    {kType, "Foo<$(N + 1)>"},
    {kType, "Foo<$({ N })>"},
    {kType, "$(Tr) + Send"},
    {kType, "Box<$(Tr) + Send>"},
    // `$l:lifetime` fragments.
    {kType, "&$('a) T"},
    {kType, "&$('a) mut &$('b) T"},
    {kType, "for<$('a)> fn(&$('a) u8) -> &$('a) u8"},
    {kType, "dyn Tr + $('a)"},
    {kType, "dyn $('a) + Tr"},
    {kType, "impl Tr + $('a)"},
    {kType, "Box<$('a) + Tr>"},
    {kType, "&($('a) + Tr)"},
    {kType, "$('a) + Tr"},
    // `$x:literal` fragments as const arguments, and as an ABI name.
    {kType, "Foo<$(3), -$(1), $(-1), $(true), $('c')>"},
    {kType, "Tr<Item = $(3)>"},
    {kType, "Tr<Item = -$(1)>"},
    {kType, "[u8; $(3)]"},
    {kType, "unsafe extern $(\"C\") fn(u8, ...)"},
    // An `$e:expr`, a `$b:block` or a `$t:ty` after an associated item's `=`.
    {kType, "Tr<Item = $(N + 1)>"},
    {kType, "Tr<Item = $({ N })>"},
    {kType, "Tr<Item = $(u8)>"},
    {kType, "Tr<Item = $(Vec<u8>)>"},

    // Patterns, or-patterns included.
    {kPattern, "x"},
    {kPattern, "A | B"},
    {kPattern, "| A | B"},
    {kPattern, "Some(x) | None"},
    {kPattern, "(A | B, C)"},
    {kPattern, "[a, .., b]"},
    {kPattern, "[a, rest @ ..]"},
    {kPattern, "S { a, .. }"},
    {kPattern, "S { a: A | B, b: (c, d) }"},
    {kPattern, "&mut [a, b]"},
    {kPattern, "x @ Some(_)"},
    {kPattern, "ref x @ (A | B)"},
    {kPattern, "-1..=1"},
    {kPattern, "crate::A | ::A | <T>::C | <T as Tr>::C"},
    {kPattern, "$(Some(x)) | $(None)"},
    {kPattern, "$(A | B)"},
    {kPattern, "$(1) | -$(2) | $(-3) | $(true)"},
    {kPattern, "-$(1)..=-$(1) | $(b'a')..=$(b'z')"},

    // What rustc's parser takes and refuses only in a later pass (so not at
    // all in code that a `cfg` removes after this expansion).
    {kParams, "..., x: u8"},
    {kParams, "x: u8, ..., y: u8"},
    {kParams, "S { 1, box a }: S"},
    {kParams, "box x: Box<u8>"},
    {kReturn, "-> impl"},
    {kReturn, "-> impl + Send"},
    {kType, "?Sized"},
    {kType, "Box<?Sized>"},
    {kType, "Box<'a + Tr>"},
    {kType, "&('a + Tr)"},
    {kType, "use<'a>"},
    {kType, "use<'a> + Send"},
    {kType, "fn(mut x: u8, &y: &u8)"},
    {kType, "safe fn()"},
    {kType, "Tr<method(): Send>"},
    {kType, "Foo<Item = 3>"},
    {kWhere, "where T = U, T == U"},
    {kGenerics, "<const N: usize = a::B>"},

    // Nightly syntax, taken.
    {kGenerics, "<T: ~const Drop, U: const Tr, V: async Fn()>"},
    {kPattern, "const { 1 }"},

    // Signatures, from the generic parameters to the body.
    {kSignature, "() {}"},
    {kSignature, "<T: Clone>(x: T) -> T where T: Copy { x }"},
    {kSignature, "(&self) -> u8 { 0 }"},
    {kSignature, "() -> impl Fn() -> u8 {}"},
    {kSignature, "() where {}"},
    {kSignature, "() where T: Tr, {}"},
    {kSignature, "() -> u8 where T: Tr<u8> {}"},
    {kSignature, "<'a>(x: &'a u8) -> &'a u8 where 'a: 'static { x }"},
    {kSignature, "<const N: usize>(x: [u8; N]) -> [u8; N] { x }"},
    {kSignature, "(x: u8, ...) {}"},
    {kSignature, "() -> impl Tr + Send {}"},
    // A body given as a `$b:block` fragment.
    {kSignature, "() -> $(u8) $({})"},
    {kSignature, "() where T: Tr $({})"},
    {kSignature, "() where T: Tr, $({})"},
    {kSignature, "() -> impl Tr $({})"},
    {kSignature, "() -> Vec<u8> $() {}"},
    // Signatures whose lifetimes are `$l:lifetime` fragments.
    {kSignature, "<$('a)>(x: &$('a) u8) -> &$('a) u8 { x }"},
    {kSignature, "<'a, T: $('a)>(x: T) -> Box<dyn Send + $('a)> where u8: $('a), T: Send { Box::new(x) }"},
};

// Each row gets its own host, buffer and opener through parse(), so no row depends on another and
// their order is free.
TEST(Grammar, AcceptsValidFragments) {
  for (const Accepted& a : kAccepted) {
    const Outcome out = parse(a.production, a.text);
    // The expectation is not fatal, so one refused row does not hide the rest. The streamed text
    // is evaluated just when the expectation fails, and then there is a failure to read.
    EXPECT_FALSE(out.status.failed()) << name_of(a.production) << ": `" << a.text << "` refused with \""
                                      << out.status.failure().text << "\"";
  }
}

// `carets` marks the bytes the message points at, under the text; "end"
// means the call-site span (the end of the input).
struct Refused {
  // The production to run on the text, which must end in a failure for the row to pass.
  Production production;
  // Offsets are bytes, and the carets line up with them because the texts are ASCII: one column is
  // one byte.
  std::string_view text;
  std::string_view carets;
  // Compared in full, so a row also fixes whether "unexpected end of input" precedes the
  // expectation.
  std::string_view message;
};

// Holds no caret, so it cannot be confused with a marked range.
constexpr std::string_view kEnd = "end";

// The end of the input has two places. At the top level it is the call site, while inside a
// delimited group it is the closing delimiter: `pub()` is refused at byte 4, the `)`. Invisible
// groups have two as well. One that does not fit as a whole is refused at its `$`, but a leftover
// inside it is refused where it stands, so `x: $(u8 u16)` points at bytes 8 to 11.
const Refused kRefused[] = {
    // Attributes.
    {kAttributes, "#", kEnd, "unexpected end of input, expected square brackets"},
    {kAttributes, "#(x)", " ^", "expected square brackets"},
    {kAttributes, "#![x]", " ^", "expected square brackets"},
    {kAttributes, "#[a] # x", "       ^", "expected square brackets"},

    // Visibility.
    {kVisibility, "pub()", "    ^", "unexpected end of input, expected `crate`, `self`, `super` or `in`"},
    {kVisibility, "pub(foo)", "    ^^^", "expected `crate`, `self`, `super` or `in`"},
    {kVisibility, "pub(in)", "      ^", "unexpected end of input, expected path"},
    {kVisibility, "pub(in a::)", "          ^", "unexpected end of input, expected identifier"},
    {kVisibility, "pub(crate::a)", "         ^", "unexpected token"},
    {kVisibility, "pub(crate) x", "           ^", "unexpected token"},
    // `crate` alone is not a stable visibility.
    {kVisibility, "crate", "^^^^^", "unexpected token"},
    {kVisibility, "$(pub(crate) x)", "             ^", "unexpected token"},

    // Generic parameters.
    {kGenerics, "<T", kEnd, "unexpected end of input, expected `,` or `>`"},
    {kGenerics, "<T U>", "   ^", "expected `,` or `>`"},
    {kGenerics, "<1>", " ^", "expected generic parameter"},
    {kGenerics, "<,>", " ^", "expected generic parameter"},
    {kGenerics, "<T,,>", "   ^", "expected generic parameter"},
    {kGenerics, "<const>", "      ^", "expected identifier"},
    {kGenerics, "<const N>", "        ^", "expected `:`"},
    {kGenerics, "<const N: usize = >", "                  ^", "expected expression"},
    {kGenerics, "<const N: usize = +>", "                  ^", "expected expression"},
    {kGenerics, "<T = >", "     ^", "expected type"},
    {kGenerics, "<T: Tr<>", kEnd, "unexpected end of input, expected `,` or `>`"},
    {kGenerics, "<T: ?>", "     ^", "expected path"},
    {kGenerics, "<'a: T>", "     ^", "expected `,` or `>`"},
    {kGenerics, "<T: $()>", "    ^", "expected `,` or `>`"},
    {kGenerics, "<T: Fn(u8 u16)>", "          ^^^", "unexpected token"},
    {kGenerics, "<T: use<,>>", "        ^", "expected generic argument"},
    {kGenerics, "<T: use<'a 'b>>", "           ^^", "expected `,` or `>`"},
    {kGenerics, "<const N: i8 = -$(1 2)>", "                    ^", "unexpected token"},
    {kGenerics, "<$(T)>", " ^", "expected generic parameter"},

    // Parameters.
    {kParams, "x y", "  ^", "expected `:`"},
    {kParams, "x:", kEnd, "unexpected end of input, expected type"},
    {kParams, "x: u8 y", "      ^", "unexpected token"},
    {kParams, "x: u8,, y: u8", "      ^", "expected pattern"},
    {kParams, "self:", kEnd, "unexpected end of input, expected type"},
    {kParams, "&self x", "      ^", "unexpected token"},
    {kParams, "x @: u8", "   ^", "expected pattern"},
    {kParams, "ref: u8", "   ^", "expected identifier"},
    {kParams, "-x: i8", "^", "expected pattern"},
    {kParams, "S { + }: S", "    ^", "expected identifier"},
    {kParams, "S { .., a }: S", "      ^", "unexpected token"},
    {kParams, "(a b): u8", "   ^", "unexpected token"},
    {kParams, "x: u8 = 3", "      ^", "unexpected token"},
    {kParams, "1..=: u8", "    ^", "expected path"},
    {kParams, "$(struct): u8", "^", "expected pattern"},
    {kParams, "x: $(struct)", "   ^", "expected type"},
    {kParams, "x: $()", "   ^", "expected type"},
    {kParams, "x: $(u8 u16)", "        ^^^", "unexpected token"},
    {kParams, "&$('a 'b) self", "      ^^", "unexpected token"},
    {kParams, "x: $('a)", "   ^", "expected type"},
    {kParams, "-$(x): i8", "^", "expected pattern"},

    // Return types.
    {kReturn, "->", kEnd, "unexpected end of input, expected type"},
    {kReturn, "-> where", "   ^^^^^", "expected type"},
    {kReturn, "-> u8 u16", "      ^^^", "unexpected token"},
    {kReturn, "-> impl use<'a", kEnd, "unexpected end of input, expected `,` or `>`"},

    // Where clauses.
    {kWhere, "where T", kEnd, "unexpected end of input, expected `:`"},
    {kWhere, "where 'a", kEnd, "unexpected end of input, expected `:`"},
    {kWhere, "where 'a 'b", "         ^^", "expected `:`"},
    {kWhere, "where T: Clone U: Copy", "               ^", "unexpected token"},
    {kWhere, "where ,", "      ^", "expected type"},
    {kWhere, "where for<'a>", kEnd, "unexpected end of input, expected type"},
    {kWhere, "where 1: Tr", "      ^", "expected type"},
    {kWhere, "where T::: Tr", "         ^", "expected identifier"},

    // Types.
    {kType, "", kEnd, "unexpected end of input, expected type"},
    {kType, ",", "^", "expected type"},
    {kType, "struct", "^^^^^^", "expected type"},
    {kType, "fn", kEnd, "unexpected end of input, expected parentheses"},
    {kType, "fn[u8]", "  ^", "expected parentheses"},
    {kType, "fn(u8 u16)", "      ^^^", "expected `:`"},
    {kType, "fn() ->", kEnd, "unexpected end of input, expected type"},
    {kType, "unsafe u8", "       ^^", "expected `fn`"},
    {kType, "extern 1 fn()", "       ^", "expected string literal"},
    {kType, "extern $(1) fn()", "       ^", "expected string literal"},
    {kType, "&$('a 'b) u8", "      ^^", "unexpected token"},
    {kType, "$('a)", "^", "expected type"},
    {kType, "Foo<-$(x)>", "    ^", "expected expression"},
    {kType, "for<'a> unsafe", kEnd, "unexpected end of input, expected `fn`"},
    {kType, "*u8", " ^^", "expected `mut` or `const`"},
    {kType, "&", kEnd, "unexpected end of input, expected type"},
    {kType, "&'a mut", kEnd, "unexpected end of input, expected type"},
    {kType, "[]", " ^", "unexpected end of input, expected type"},
    {kType, "[u8; ]", "     ^", "unexpected end of input, expected expression"},
    {kType, "[u8 3]", "    ^", "unexpected token"},
    {kType, "(u8 u16)", "    ^^^", "unexpected token"},
    {kType, "Vec<", kEnd, "unexpected end of input, expected generic argument"},
    {kType, "Vec<u8", kEnd, "unexpected end of input, expected `,` or `>`"},
    {kType, "Vec<,>", "    ^", "expected generic argument"},
    {kType, "Vec<u8,,>", "       ^", "expected generic argument"},
    {kType, "Vec<u8 u16>", "       ^^^", "expected `,` or `>`"},
    {kType, "Iterator<Item = >", "                ^", "expected type"},
    {kType, "Foo<Item = u8 u16>", "              ^^^", "expected `,` or `>`"},
    {kType, "Foo<-x>", "    ^", "expected expression"},
    {kType, "<T as>", "     ^", "expected path"},
    {kType, "<T as Tr", kEnd, "unexpected end of input, expected `>`"},
    {kType, "<T as Tr>", kEnd, "unexpected end of input, expected `::`"},
    {kType, "<T>X", "   ^", "expected `::`"},
    {kType, "std::", kEnd, "unexpected end of input, expected identifier"},
    {kType, "std::fn", "     ^^", "expected identifier"},
    {kType, "::", kEnd, "unexpected end of input, expected path"},
    {kType, "m!", " ^", "unexpected token"},
    {kType, "use", "^^^", "expected type"},
    {kType, "dyn Tr + fn", "         ^^", "unexpected token"},
    {kType, "impl Fn(u8) -> ", kEnd, "unexpected end of input, expected type"},

    // Patterns.
    {kPattern, "", kEnd, "unexpected end of input, expected pattern"},
    {kPattern, "A |", kEnd, "unexpected end of input, expected pattern"},
    {kPattern, "A | | B", "    ^", "expected pattern"},
    {kPattern, "x @", kEnd, "unexpected end of input, expected pattern"},
    {kPattern, "fn", "^^", "expected pattern"},
    {kPattern, "ref mut", kEnd, "unexpected end of input, expected identifier"},
    {kPattern, "S { a b }", "      ^", "unexpected token"},
    {kPattern, "[a b]", "   ^", "unexpected token"},
    {kPattern, "A::", kEnd, "unexpected end of input, expected identifier"},
    {kPattern, "$()", "^", "expected pattern"},
    {kPattern, "-$(1 2)", "     ^", "unexpected token"},
    {kPattern, "1..=-$(x)", "    ^", "expected path"},

    // Signatures: a token left inside the parameter list, a missing group.
    {kSignature, "(x: u8 y) {}", "       ^", "unexpected token"},
    {kSignature, "<T>[] {}", "   ^", "expected parentheses"},
    {kSignature, "() -> u8 u16 {}", "         ^^^", "expected curly braces"},
    {kSignature, "() where T: Tr U {}", "               ^", "expected curly braces"},
    {kSignature, "() where T: Tr", kEnd, "unexpected end of input, expected curly braces"},
    {kSignature, "(self: ) {}", "       ^", "unexpected end of input, expected type"},
};

// Checks three things for each row: that the text is refused, that the message is the exact one,
// and that it points at the marked bytes or at the end of the input.
TEST(Grammar, RefusesWithMessageAtOffendingToken) {
  for (const Refused& r : kRefused) {
    const Outcome out = parse(r.production, r.text);
    const std::string where = std::string(name_of(r.production)) + ": `" + std::string(r.text) + "`";
    // An accepted text has no failure to compare, so the row is reported and left before anything
    // reads one. The loop goes on with the next row.
    if (!out.status.failed()) {
      ADD_FAILURE() << where << " accepted";
      continue;
    }
    EXPECT_EQ(out.status.failure().text, r.message) << where;
    // Must come before the caret arithmetic, which has nothing to find in "end". The range printed
    // here is a help for a row that fails, not part of the check.
    if (r.carets == kEnd) {
      EXPECT_TRUE(out.at_call_site) << where << " points at " << out.range.lo << ".." << out.range.hi;
      continue;
    }
    // The carets become a half-open range: for `pub(foo)` the first is in column 4 and the last in
    // column 6, which gives 4 to 7. Gaps between carets would go unnoticed, since just the two
    // outer ones are looked up. A row needs at least one caret, or the search finds nothing and
    // the bounds make no usable range.
    const auto lo = static_cast<uint32_t>(r.carets.find('^'));
    const auto hi = static_cast<uint32_t>(r.carets.find_last_of('^') + 1);
    // Checked apart from the range, so that a message that wrongly lands on the end of the input
    // is reported as such and not just as a pair of odd offsets.
    EXPECT_FALSE(out.at_call_site) << where << " points at the call site";
    // The parentheses around the braced value keep its comma from being read as a separator of
    // macro arguments.
    EXPECT_EQ(out.range, (ByteRange{lo, hi})) << where << " points at " << out.range.lo << ".." << out.range.hi
                                              << " instead of " << lo << ".." << hi;
  }
}

// Entering a group costs host requests: the grammar enters only the groups
// whose contents it must read, never an attribute's brackets, a body, a
// const block or the parentheses of a macro.
struct Entered {
  // The text must be one the production accepts, since a parse that stops early would give a count
  // that says little.
  Production production;
  std::string_view text;
  // Openings expected in the whole parse, invisible groups included. An empty group has no stream
  // to open, so an empty parameter list adds nothing.
  size_t groups;
};

// In the row with 4, the groups are the parameter list, the tuple, the array and the arguments of
// `Fn`; the body and the `(x)` inside it stay closed. In `() $({ body })` the single opening is
// the invisible group, looked into to find the braces. `[u8; (N)]` gives 1 for the brackets, as
// the length expression is passed over unread.
const Entered kEntered[] = {
    {kAttributes, "#[a(b, [c])] #[d = \"e\"]", 0},
    {kSignature, "(x: u8) { let a = (1, [2]); { b } }", 1},
    {kSignature, "(x: (u8, [u16; 2])) -> u8 where T: Fn(u8) { (x) }", 4},
    {kSignature, "() $({ body })", 1},
    {kType, "Foo<{ N + 1 }>", 0},
    {kType, "[u8; (N)]", 1},
    {kType, "m!((u8))", 0},
    {kParams, "m!(x): u8", 0},
    // Look-ahead and its retry enter a group once.
    {kType, "Tr<Item<(u8, u16)> = u8, Gat<(u8,)>>", 2},
    {kParams, "(a, b)", 1},
};

// Guards the cost of a parse and not its result: a change that opens one group more, or the same
// group twice, still accepts the text but fails here.
TEST(Grammar, EntersOnlyTheGroupsItReads) {
  for (const Entered& e : kEntered) {
    const Outcome out = parse(e.production, e.text);
    EXPECT_FALSE(out.status.failed()) << name_of(e.production) << ": `" << e.text << "`";
    // Compared for equality and not as an upper limit, so a group that is no longer read is
    // noticed too, for instance an array whose contents go unchecked.
    EXPECT_EQ(out.groups_entered, e.groups) << name_of(e.production) << ": `" << e.text << "`";
  }
}

}  // namespace
}  // namespace tavrin
