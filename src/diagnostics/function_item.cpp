// The function item, from its outer attributes to its body. The body is not
// parsed: rustc parses it when it compiles the output.
#include "diagnostics/function_item.h"

#include "diagnostics/identifier_parse.h"
#include "syntax/grammar.h"

namespace tavrin::diagnostics {

using syntax::Cursor;
using syntax::Status;

namespace {

// `const`, `async`, `unsafe` (or `safe`), `extern "ABI"`: each optional, at
// most once, in this order.
//   pub const unsafe extern "C" fn f() {}
//       ^
Status parse_qualifiers(Cursor& c) {
  c.eat_word("const");
  c.eat_word("async");
  // In an `unsafe extern` block an item may be marked `safe` instead; the
  // word is only a qualifier where a keyword follows it.
  if (!c.eat_word("unsafe") && c.at_word("safe") && c.at_any_ident(1)) c.bump();
  if (c.eat_word("extern")) return syntax::parse_abi(c);
  return Status::ok();
}

}  // namespace

Status parse_function_item(Cursor& c, FunctionItem& out) {
  TAVRIN_TRY(syntax::parse_outer_attributes(c));
  out.attributes_end = c.index();
  TAVRIN_TRY(syntax::parse_visibility(c));
  out.signature_begin = c.index();
  TAVRIN_TRY(parse_qualifiers(c));
  if (!c.eat_word("fn")) return c.expected_word("fn");
  TAVRIN_TRY(parse_identifier(c, out.name));
  TAVRIN_TRY(syntax::parse_generic_params(c));
  TAVRIN_TRY(syntax::in_group(c, Delimiter::Parenthesis, syntax::parse_fn_params));
  TAVRIN_TRY(syntax::parse_return_type(c));
  TAVRIN_TRY(syntax::parse_where_clause(c));
  out.body = c.index();
  return syntax::skip_group(c, Delimiter::Brace);
}

}  // namespace tavrin::diagnostics
