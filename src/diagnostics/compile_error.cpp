// `::core::compile_error!{"message"}`, every token at the failure's span.
#include "diagnostics/compile_error.h"

#include "bridge/bridge_slot.h"
#include "bridge/symbol_store.h"
#include "tokens/string_literal.h"

namespace tavrin::diagnostics {

BuilderStream compile_error_tokens(const syntax::ParseFailure& failure) {
  // A failure has one span, its start and end alike.
  Span s = failure.span;
  Span e = failure.span;
  if (failure.thread != std::this_thread::get_id()) s = e = call_site();

  BuilderStream out;
  auto punct = [&](char ch, Spacing spacing) { out.append_tree(Punct{ch, spacing, s}); };
  auto ident = [&](std::string_view name) { out.append_tree(Ident{symbols::intern(name), false, s}); };
  punct(':', Spacing::Joint);
  punct(':', Spacing::Alone);
  ident("core");
  punct(':', Spacing::Joint);
  punct(':', Spacing::Alone);
  ident("compile_error");
  punct('!', Spacing::Alone);

  Literal message;
  message.kind = LitKind::Str;
  message.symbol = symbols::intern(string_literal_body(syntax::message_text(failure)));
  message.span = e;
  BuilderStream inner;
  inner.append_tree(message);
  Group braces;
  braces.delimiter = Delimiter::Brace;
  braces.stream = std::move(inner).into_host();
  braces.span = DelimSpan{e, e, e};
  out.append_tree(braces);
  return out;
}

}  // namespace tavrin::diagnostics
