// A parse error: the messages of a failed parse step, each with its span
// range and the thread it was made on.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "syntax/parse_failure.h"
#include "model/token_model.h"

namespace tavrin::diagnostics {

struct ParseMessage {
  std::string text;
  Span start, end;
  // The stored spans are only valid on this thread (they are handles of
  // this thread's invocation).
  std::thread::id thread;
};

struct ParseError {
  std::vector<ParseMessage> messages;

  // One message on the calling thread, starting and ending at the
  // failure's span.
  static ParseError from(syntax::ParseFailure failure);
};

}  // namespace tavrin::diagnostics
