// The `corresponds` expansion: identifier parse, function-item parse, then
// the function reprinted with the documentation attributes after its outer
// attributes; or the compile-error tokens of the first failure.
#include "lib/corresponds.h"

#include <vector>

#include "bridge/bridge_slot.h"
#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"
#include "diagnostics/compile_error.h"
#include "diagnostics/function_item.h"
#include "diagnostics/identifier_parse.h"
#include "diagnostics/whole_stream.h"
#include "lib/doc_attributes.h"
#include "model/views.h"
#include "syntax/host_group_opener.h"

namespace tavrin {
namespace {

using syntax::Cursor;
using syntax::ParseInput;

// `#` and a bracket group for each of the three documentation attributes.
constexpr size_t kDocAttributeTrees = 6;

// Releases every stream handle the parsed input holds but for those of the
// trees that go to the output: `kept_runs` and `kept`, views of the input's
// own levels (the function's attributes and the rest of it). Each handle
// stands in one tree of the input, so a tree goes out exactly when it lies
// in a kept view; the walk over each level jumps over the kept views, which
// nearly always cover it whole.
void release_unused(const ParseInput& input, ArrayRef<const ArrayRef<const TokenTree>> kept_runs = {},
                    ArrayRef<const TokenTree> kept = {}) {
  // Past the kept view that begins at `t`, or nullptr where none does.
  auto past_kept_from = [&](const TokenTree* t) -> const TokenTree* {
    if (!kept.empty() && kept.data() == t) return kept.data() + kept.size();
    for (const auto run : kept_runs) {
      if (!run.empty() && run.data() == t) return run.data() + run.size();
    }
    return nullptr;
  };
  input.for_each_level([&](ArrayRef<const TokenTree> level) {
    const TokenTree* t = level.data();
    const TokenTree* const end = t + level.size();
    while (t < end) {
      if (const TokenTree* past = past_kept_from(t)) {
        t = past;
        continue;
      }
      if (const auto* g = std::get_if<Group>(t); g && g->stream) host::ts_drop(*g->stream);
      ++t;
    }
  });
}

std::optional<StreamHandle> failure_output(const syntax::ParseFailure& failure) {
  return diagnostics::compile_error_tokens(failure).into_host();
}

}  // namespace

std::optional<StreamHandle> corresponds(StreamHandle args, StreamHandle item) {
  syntax::HostGroupOpener opener;
  const Span end = call_site();

  // 1. The argument: exactly one acceptable identifier.
  ParseInput arg_input(host::ts_into_trees(args), end, opener);
  Ident argument;
  const auto arg_failure = diagnostics::parse_whole_stream(
      arg_input, [&](Cursor& c) { return diagnostics::parse_identifier(c, argument); });
  release_unused(arg_input);
  if (arg_failure) {
    // The item is never read, so a malformed item adds no second error.
    host::ts_drop(item);
    return failure_output(*arg_failure);
  }
  // The C function's name is the identifier's name: a raw identifier's
  // `r#` only lets a keyword stand as the argument, and in a link path it
  // would begin a URL fragment.
  // The store keeps the text until the invocation ends.
  const StringRef c_name = symbols::text(argument.sym);

  // 2. The item: exactly one function with a body.
  ParseInput item_input(host::ts_into_trees(item), end, opener);
  diagnostics::FunctionItem function;
  const auto item_failure = diagnostics::parse_whole_stream(
      item_input, [&](Cursor& c) { return diagnostics::parse_function_item(c, function); });
  if (item_failure) {
    release_unused(item_input);
    return failure_output(*item_failure);
  }

  // 3. The output: attributes, the documentation attributes, then
  // visibility, signature and body as they came. rustc refuses an alias
  // equal to the item's name, which it compares without `r#`.
  const bool with_alias = c_name != symbols::text(function.name.sym);
  // The reprinted trees are sent from where they stand in the input.
  BuilderStream docs;
  docs.reserve(kDocAttributeTrees);
  append_doc_attributes(docs, c_name, with_alias);
  release_unused(item_input, function.attributes, function.rest);
  return std::move(docs).into_host_between(function.attributes, function.rest);
}

}  // namespace tavrin
