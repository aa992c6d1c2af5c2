// The `corresponds` expansion: identifier parse, function-item parse, then
// the function reprinted with the documentation attributes after its outer
// attributes; or the compile-error tokens of the first failure.
#include "lib/corresponds.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "bridge/bridge_slot.h"
#include "bridge/host_requests.h"
#include "bridge/symbol_store.h"
#include "diagnostics/compile_error.h"
#include "diagnostics/function_item.h"
#include "diagnostics/identifier_parse.h"
#include "diagnostics/whole_stream.h"
#include "lib/doc_attributes.h"
#include "syntax/host_group_opener.h"

namespace tavrin {
namespace {

using syntax::Cursor;
using syntax::ParseInput;

// Releases every stream handle the parsed input holds but for those of
// `kept`, the trees that go to the output.
void release_unused(const ParseInput& input, std::span<const TokenTree> kept) {
  std::vector<uint32_t> output;
  for (const TokenTree& t : kept) {
    if (const auto* g = std::get_if<Group>(&t); g && g->stream) output.push_back(g->stream->handle);
  }
  std::sort(output.begin(), output.end());
  input.for_each_handle([&](StreamHandle h) {
    if (!std::binary_search(output.begin(), output.end(), h.handle)) host::ts_drop(h);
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
  release_unused(arg_input, {});
  if (arg_failure) {
    // The item is never read, so a malformed item adds no second error.
    host::ts_drop(item);
    return failure_output(*arg_failure);
  }
  // The C function's name is the identifier's name: a raw identifier's
  // `r#` only lets a keyword stand as the argument, and in a link path it
  // would begin a URL fragment.
  const std::string c_name(symbols::text(argument.sym));

  // 2. The item: exactly one function with a body.
  ParseInput item_input(host::ts_into_trees(item), end, opener);
  diagnostics::FunctionItem function;
  const auto item_failure = diagnostics::parse_whole_stream(
      item_input, [&](Cursor& c) { return diagnostics::parse_function_item(c, function); });
  if (item_failure) {
    release_unused(item_input, {});
    return failure_output(*item_failure);
  }

  // 3. The output: attributes, the documentation attributes, then
  // visibility, signature and body as they came. rustc refuses an alias
  // equal to the item's name, which it compares without `r#`.
  const bool with_alias = c_name != symbols::text(function.name.sym);
  BuilderStream out;
  for (const auto run : function.attributes) {
    for (const TokenTree& t : run) out.append_tree(t);
  }
  append_doc_attributes(out, c_name, with_alias);
  for (const TokenTree& t : function.rest) out.append_tree(t);
  release_unused(item_input, out.trees());
  return std::move(out).into_host();
}

}  // namespace tavrin
