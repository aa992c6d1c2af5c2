// `::core::compile_error!{"message"}`, every token at the failure's span.
#include "diagnostics/compile_error.h"

#include "bridge/symbol_store.h"
#include "tokens/string_literal.h"

namespace tavrin::diagnostics {

// case: tests/rustc/fail/edition2015.rs "found keyword", tests/rustc/fail/edition2015_without_core.rs "cannot find `core`"
BuilderStream compile_error_tokens(const syntax::ParseFailure& failure) {
  // The parse and this conversion run in one call on the invocation's
  // thread, so the failure's span handle is good here.
  const Span s = failure.span;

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
  message.span = s;
  BuilderStream inner;
  inner.append_tree(message);
  Group braces;
  braces.delimiter = Delimiter::Brace;
  braces.stream = std::move(inner).into_host();
  braces.span = DelimSpan{s, s, s};
  out.append_tree(braces);
  return out;
}

}  // namespace tavrin::diagnostics
