// The doc line and the documentation attributes, token by token.
#include "lib/doc_attributes.h"

namespace tavrin {

std::string doc_line(std::string_view c_name) {
  static constexpr std::string_view kOpening = "This corresponds to [`";
  static constexpr std::string_view kManualPath = "/docs/manmaster/man3/";
  static constexpr std::string_view kClosing = ".html).";
  std::string line;
  line.reserve(kOpening.size() + kManualBaseUrl.size() + kManualPath.size() + 3 + kClosing.size() +
               2 * c_name.size());
  line += kOpening;
  line += c_name;
  line += "`](";
  line += kManualBaseUrl;
  line += kManualPath;
  line += c_name;
  line += kClosing;
  return line;
}

void append_doc_attributes(BuilderStream& out, std::string_view c_name, bool with_alias) {
  // #[doc = ""]. The host gives tokens lexed from text the call-site span,
  // so this literal is the very token that lexing `""` would give, without
  // the two requests.
  out.append_punct('#');
  {
    BuilderStream inner;
    inner.append_ident("doc");
    inner.append_punct('=');
    inner.append_string("");
    out.append_group(Delimiter::Bracket, std::move(inner));
  }
  // #[doc = "This corresponds to ..."]
  out.append_punct('#');
  {
    BuilderStream inner;
    inner.append_ident("doc");
    inner.append_punct('=');
    inner.append_string(doc_line(c_name));
    out.append_group(Delimiter::Bracket, std::move(inner));
  }
  if (!with_alias) return;
  // #[doc(alias = "NAME")]
  out.append_punct('#');
  {
    BuilderStream alias;
    alias.append_ident("alias");
    alias.append_punct('=');
    alias.append_string(c_name);
    BuilderStream inner;
    inner.append_ident("doc");
    inner.append_group(Delimiter::Parenthesis, std::move(alias));
    out.append_group(Delimiter::Bracket, std::move(inner));
  }
}

}  // namespace tavrin
