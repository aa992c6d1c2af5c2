// The function item, from its outer attributes to its body, at its top
// level. Parameter lists, bodies and the groups in types are not entered:
// rustc has parsed them before the attribute runs, and parses the output
// again.
#include "diagnostics/function_item.h"

#include "diagnostics/identifier_parse.h"
#include "diagnostics/signature_runs.h"

namespace tavrin::diagnostics {

using syntax::Cursor;
using syntax::Message;
using syntax::ParseFailure;

namespace {

// `#[...]`, as long as a `#` comes; the bracket group is not entered.
//   #[inline] #[doc = "..."] pub fn f() {}
//   ^
std::optional<ParseFailure> skip_outer_attributes(Cursor& c) {
  while (c.at_punct('#')) {
    c.bump();
    TAVRIN_TRY(syntax::skip_group(c, Delimiter::Bracket));
  }
  return std::nullopt;
}

// A whole item handed over as an `$i:item` fragment: an invisible group
// with contents, and nothing after it but empty ones. (A `$v:vis` fragment
// also stands here, but the rest of the item follows it.)
bool at_item_fragment(const Cursor& c) {
  const Group* g = c.group();
  return g && g->delimiter == Delimiter::None && g->stream && c.at_last_holding_tree();
}

// Optional: `pub`, `pub(...)` with its restriction group taken whole, or
// the invisible group of a `$v:vis` fragment, empty or not.
//   pub(crate) fn f() {}
//   ^
void skip_visibility(Cursor& c) {
  if (c.eat_word("pub")) {
    // After `pub` in an item, parentheses can only be a restriction.
    if (c.at_group(Delimiter::Parenthesis)) c.bump();
    return;
  }
  if (c.at_group(Delimiter::None)) c.bump();
}

// `const`, `async`, `unsafe` (or `safe`), `extern` with an optional ABI
// name (a literal, or a `$abi:literal` fragment): each optional, at most
// once, in this order.
//   pub const unsafe extern "C" fn f() {}
//       ^
void skip_qualifiers(Cursor& c) {
  c.eat_word("const");
  c.eat_word("async");
  // In an `unsafe extern` block an item may be marked `safe` instead; the
  // word is only a qualifier where a keyword follows it.
  if (!c.eat_word("unsafe") && c.at_word("safe") && c.ident(1)) c.bump();
  if (c.eat_word("extern") && (c.literal() || c.at_group(Delimiter::None))) c.bump();
}

bool eat_arrow(Cursor& c) {
  const Punct* minus = c.punct();
  if (!minus || minus->ch != '-' || minus->spacing != Spacing::Joint || !c.at_punct('>', 1)) return false;
  c.bump();
  c.bump();
  return true;
}

// From the generic parameters to the body.
//   fn f<T>(x: T) -> T where T: Copy { x }
//       ^
std::optional<ParseFailure> skip_signature_and_body(Cursor& c) {
  skip_generic_params(c);
  TAVRIN_TRY(syntax::skip_group(c, Delimiter::Parenthesis));
  if (eat_arrow(c)) skip_signature_run(c, RunEnd::AtWhereOrBody);
  if (c.eat_word("where")) skip_signature_run(c, RunEnd::AtBody);
  return syntax::skip_group(c, Delimiter::Brace);
}

}  // namespace

std::optional<ParseFailure> parse_function_item(Cursor& c, FunctionItem& out) {
  // The levels of `$i:item` fragments gone into, outermost first.
  std::vector<Cursor> fragments;
  while (true) {
    const size_t begin = c.index();
    TAVRIN_TRY(skip_outer_attributes(c));
    out.attributes.push_back(c.trees().subspan(begin, c.index() - begin));
    if (!at_item_fragment(c)) break;
    fragments.push_back(c);
    c = c.enter();
  }
  const size_t rest = c.index();
  skip_visibility(c);
  skip_qualifiers(c);
  // case: tests/rustc/fail/item_kinds.rs "expected `fn`", tests/rustc/fail/item_groups.rs "expected `fn`"
  if (!c.eat_word("fn")) return c.expected(Message::expected_keyword, "fn");
  TAVRIN_TRY(parse_identifier(c, out.name));
  TAVRIN_TRY(skip_signature_and_body(c));
  out.rest = c.trees().subspan(rest, c.index() - rest);
  while (!fragments.empty()) {
    Cursor outer = std::move(fragments.back());
    fragments.pop_back();
    outer.leave(c);
    c = std::move(outer);
  }
  return std::nullopt;
}

}  // namespace tavrin::diagnostics
