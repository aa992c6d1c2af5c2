// "expected identifier" and the found-keyword message.
#include "diagnostics/identifier_parse.h"

#include "bridge/symbol_store.h"
#include "syntax/reserved_words.h"

namespace tavrin::diagnostics {

using syntax::Message;

std::optional<syntax::ParseFailure> parse_identifier(syntax::Cursor& c, Ident& out) {
  const syntax::Cursor start = c;
  syntax::InvisibleDescent descent = syntax::InvisibleDescent::enter(c);
  const Ident* ident = c.ident();
  // case: tests/rustc/fail/arguments.rs "expected identifier", tests/rustc/fail/argument_groups.rs "expected identifier"
  if (ident == nullptr) return start.expected(Message::expected_identifier);
  // The host's printing: raw identifiers print with their prefix, which no
  // reserved word has.
  if (!ident->is_raw) {
    if (const auto word = syntax::reserved_word(symbols::text(ident->sym))) {
      // case: tests/rustc/fail/reserved_words.rs "found keyword"
      return start.expected(Message::found_keyword, *word);
    }
  }
  out = *ident;
  c.bump();
  descent.leave(c);
  return std::nullopt;
}

}  // namespace tavrin::diagnostics
