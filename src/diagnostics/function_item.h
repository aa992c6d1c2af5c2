// The top of the function-item parse: attributes, visibility, qualifiers,
// `fn`, the name, then the signature grammar and the body.
#pragma once

#include <cstddef>

#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// Where the parts of the function stand among the item's top-level trees:
// [0, attributes_end) the outer attributes, [attributes_end,
// signature_begin) the visibility, [signature_begin, body) the signature,
// `body` the body's tree.
struct FunctionItem {
  size_t attributes_end = 0;
  size_t signature_begin = 0;
  size_t body = 0;
  Ident name;
};

syntax::Status parse_function_item(syntax::Cursor& c, FunctionItem& out);

}  // namespace tavrin::diagnostics
