// The `corresponds` expansion: identifier parse, function-item parse, then
// the function reprinted with the documentation attributes after its outer
// attributes; or the compile-error tokens of the first failure.
#include "lib/corresponds.h"

#include <span>
#include <string>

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

using syntax::TokenBuffer;

void release_streams(std::span<const TokenTree> trees) {
  for (const auto& t : trees) {
    if (auto* g = std::get_if<Group>(&t); g && g->stream) host::ts_drop(*g->stream);
  }
}

void release_streams(const std::vector<StreamHandle>& handles) {
  for (StreamHandle h : handles) host::ts_drop(h);
}

// Everything a parsed stream holds that does not go to the output.
void release_parse(const TokenBuffer& buffer, std::span<const TokenTree> unused_top) {
  release_streams(unused_top);
  release_streams(buffer.fetched_handles());
}

std::optional<StreamHandle> failure_output(syntax::ParseFailure failure) {
  return diagnostics::compile_error_tokens(diagnostics::ParseError::from(std::move(failure))).into_host();
}

}  // namespace

std::optional<StreamHandle> corresponds(StreamHandle args, StreamHandle item) {
  syntax::HostGroupOpener opener;
  const Span end = call_site();

  // 1. The argument: exactly one acceptable identifier.
  TokenBuffer arg_buffer(host::ts_into_trees(args), end, opener);
  const auto& arg_trees = arg_buffer.level(TokenBuffer::kTop).trees;
  Ident argument;
  syntax::Status arg_status = diagnostics::parse_whole_stream(
      arg_buffer, [&](syntax::Cursor& c) { return diagnostics::parse_identifier(c, argument); });
  release_parse(arg_buffer, arg_trees);
  if (arg_status.failed()) {
    // The item is never read, so a malformed item adds no second error.
    host::ts_drop(item);
    return failure_output(arg_status.take_failure());
  }
  std::string identifier_text = argument.is_raw ? "r#" : "";
  identifier_text += symbols::text(argument.sym);

  // 2. The item: exactly one function with a body.
  TokenBuffer item_buffer(host::ts_into_trees(item), end, opener);
  const auto& item_trees = item_buffer.level(TokenBuffer::kTop).trees;
  diagnostics::FunctionItem function;
  syntax::Status item_status = diagnostics::parse_whole_stream(
      item_buffer, [&](syntax::Cursor& c) { return diagnostics::parse_function_item(c, function); });
  if (item_status.failed()) {
    release_parse(item_buffer, item_trees);
    return failure_output(item_status.take_failure());
  }

  // 3. The output: attributes, the documentation attributes, then
  // visibility, signature and body as they came. rustc refuses an alias
  // equal to the item's name, which it compares without `r#`.
  const bool with_alias = identifier_text != symbols::text(function.name.sym);
  BuilderStream out;
  for (size_t i = 0; i < function.attributes_end; ++i) out.append_tree(item_trees[i]);
  append_doc_attributes(out, identifier_text, with_alias);
  for (size_t i = function.attributes_end; i <= function.body; ++i) out.append_tree(item_trees[i]);
  // Only empty invisible groups can follow the body.
  release_parse(item_buffer, std::span(item_trees).subspan(function.body + 1));
  return std::move(out).into_host();
}

}  // namespace tavrin
