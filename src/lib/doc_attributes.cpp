// The doc line and the documentation attributes, token by token.
#include "lib/doc_attributes.h"

#include "bridge/symbol_store.h"
#include "tokens/literal_body.h"

namespace tavrin {
namespace {

constexpr StringRef kDocLineOpening = "This corresponds to [`";
constexpr StringRef kDocLineMiddle = "`](";
constexpr StringRef kManualPath = "/docs/manmaster/man3/";
constexpr StringRef kDocLineClosing = ".html).";
static_assert(is_own_literal_body(kDocLineOpening) && is_own_literal_body(kDocLineMiddle) &&
              is_own_literal_body(kManualBaseUrl) && is_own_literal_body(kManualPath) &&
              is_own_literal_body(kDocLineClosing));

}  // namespace

Symbol doc_line_body(StringRef name_body) {
  const StringRef parts[] = {kDocLineOpening, name_body, kDocLineMiddle, kManualBaseUrl,
                                    kManualPath,     name_body, kDocLineClosing};
  return symbols::intern_joined(parts);
}

void append_doc_attributes(BuilderStream& out, StringRef c_name, bool with_alias) {
  // The name is escaped once, for the doc line and the alias alike; an
  // identifier nearly always is its own literal body.
  StringRef name_body = c_name;
  if (!is_own_literal_body(c_name)) {
    const StringRef name[] = {c_name};
    name_body = symbols::text(intern_literal_body(name));
  }
  const TokenTree doc = out.fixed_ident("doc");
  const TokenTree equals = out.punct('=');
  // #[doc = ""]. The host gives tokens lexed from text the call-site span,
  // so this literal is the very token that lexing `""` would give, without
  // the two requests.
  out.append_punct('#');
  {
    const TokenTree inner[] = {doc, equals, out.string_body(symbols::intern_static(""))};
    out.append_group(Delimiter::Bracket, inner);
  }
  // #[doc = "This corresponds to ..."]
  out.append_punct('#');
  {
    const TokenTree inner[] = {doc, equals, out.string_body(doc_line_body(name_body))};
    out.append_group(Delimiter::Bracket, inner);
  }
  if (!with_alias) return;
  // #[doc(alias = "NAME")]
  out.append_punct('#');
  {
    const TokenTree alias[] = {out.fixed_ident("alias"), equals, out.string_body(symbols::intern(name_body))};
    const TokenTree inner[] = {doc, out.group(Delimiter::Parenthesis, alias)};
    out.append_group(Delimiter::Bracket, inner);
  }
}

}  // namespace tavrin
