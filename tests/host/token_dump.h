// The one text form in which the tests show and compare token trees read off the fake host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/fake_host.h"
#include "model/token_model.h"

namespace tavrin::testing {

// How a dump shows a token's span.
enum class SpanForm {
  byte_range,   // `lo..hi` of the source map
  source_text,  // the source text under it, in backticks
  none,         // not at all
};

// One tree as one line, without its contents, indentation or line break:
//   Group <( [ { none> <span>[ open=<span> close=<span>]
//   Punct <ch> <Joint|Alone> <span>
//   Ident <name, with r# when raw> <span>
//   Literal <Kind>[(<hashes>)] <source form without suffix>[ suffix=<s>] <span>
//      e.g. `Literal Str "a" 20..23`, `Literal Integer 1 suffix=u8 3..6`,
//           `Literal StrRaw(1) r#"x"# 8..16`
// An invocation's own spans show as call_site, def_site or mixed_site in
// either form that shows spans; a span resolved elsewhere than where its
// bytes stand has `@` and the resolution after it (`type`@call_site,
// 12..16@call_site, call_site@source); " <span>" is left out under
// SpanForm::none. A group's open and close spans are shown only where
// they are not what the host gives such a group: the first and last byte
// of a span at least two bytes wide, or, for an invisible group and a group
// at one of the invocation's own spans, its whole span. So two trees have the same line only when they
// have the same fields (spans as the form shows them). Texts have `\`,
// line breaks and carriage returns written `\\`, `\n` and `\r`, so that a
// tree is always one line.
std::string dump_line(const FakeHost& host, const TokenTree& tree, SpanForm spans);

// Gives the trees of a group's stream, for a dump to go into the group.
using GroupReader = std::function<std::vector<TokenTree>(StreamHandle)>;

// The trees depth first, a line each ending in a line break, a group's
// contents indented by two more spaces than the group. Groups are read
// with `read_group`, by default the host's own view (FakeHost::trees),
// which consumes nothing.
std::string dump(const FakeHost& host, const std::vector<TokenTree>& trees, SpanForm spans = SpanForm::byte_range,
                 const GroupReader& read_group = {});
// The same for a live stream of the host, read from the trees it keeps
// (FakeHost::flat_trees), without consuming it or making a handle.
std::string dump(const FakeHost& host, StreamHandle stream, SpanForm spans = SpanForm::byte_range);

}  // namespace tavrin::testing
