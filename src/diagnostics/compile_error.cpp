// `::core::compile_error!{"message"}` at the failure's bytes, its path
// resolved as the macro's own crate resolves it.
#include "diagnostics/compile_error.h"

#include "bridge/bridge_slot.h"
#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"
#include "tokens/literal_body.h"

namespace tavrin::diagnostics {

// case: tests/rustc/fail/edition2015.rs "found keyword", tests/rustc/fail/crate_root_core.rs "expected"
BuilderStream compile_error_tokens(const syntax::ParseFailure& failure) {
  // The parse and this conversion run in one call on the invocation's
  // thread, so the failure's span handle is good here.
  const Span at = failure.span;
  // A path takes its edition and hygiene from its tokens' spans. At the
  // user's token, `::core` would resolve in the user's edition, and in 2015
  // that names the crate root, where `core` is not. The path's tokens
  // therefore carry the failure's bytes resolved at the call site, whose
  // edition is the declaration crate's (2021); the call site itself needs
  // no request. `!`, the braces and the literal keep the failure's own span:
  // they take no part in resolving the path.
  const Span site = call_site();
  const Span path = at == site ? at : host::span_resolved_at(at, site);

  BuilderStream out;
  out.reserve(8);
  auto punct = [&](char ch, Spacing spacing, Span s) { out.append_tree(Punct{ch, spacing, s}); };
  auto ident = [&](StringRef name) { out.append_tree(Ident{symbols::intern_static(name), false, path}); };
  punct(':', Spacing::Joint, path);
  punct(':', Spacing::Alone, path);
  ident("core");
  punct(':', Spacing::Joint, path);
  punct(':', Spacing::Alone, path);
  ident("compile_error");
  punct('!', Spacing::Alone, at);

  Literal message;
  message.kind = LitKind::Str;
  message.symbol = intern_literal_body(syntax::MessageParts(failure).parts());
  message.span = at;
  BuilderStream inner;
  inner.append_tree(message);
  Group braces;
  braces.delimiter = Delimiter::Brace;
  braces.stream = std::move(inner).into_host();
  braces.span = DelimSpan{at, at, at};
  out.append_tree(braces);
  return out;
}

}  // namespace tavrin::diagnostics
