// "expected identifier" and the found-keyword message.
#include "diagnostics/identifier_parse.h"

#include "bridge/symbol_store.h"
#include "syntax/reserved_words.h"

namespace tavrin::diagnostics {

using syntax::Message;

syntax::Status parse_identifier(syntax::Cursor& c, Ident& out) {
  const syntax::Cursor start = c;
  syntax::InvisibleDescent descent = syntax::InvisibleDescent::enter(c);
  const Ident* ident = c.ident();
  if (ident == nullptr) return start.expected(Message::expected_identifier);
  // The host's printing: raw identifiers print with their prefix, which no
  // reserved word has.
  const std::string_view name = symbols::text(ident->sym);
  if (!ident->is_raw && syntax::is_reserved_word(name)) {
    std::string text(syntax::message_text(Message::found_keyword_prefix));
    text += name;
    text += syntax::message_text(Message::found_keyword_suffix);
    return start.expected(text);
  }
  out = *ident;
  c.bump();
  descent.leave(c);
  return syntax::Status::ok();
}

}  // namespace tavrin::diagnostics
