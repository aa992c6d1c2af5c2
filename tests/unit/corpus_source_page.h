// The Rust text behind a rustdoc source page (`*.rs.html`).
#pragma once

#include <string>
#include <string_view>

namespace tavrin::testing {

// The text of the page's code block: markup and the line-number column
// dropped, entities unescaped. Throws std::runtime_error when the page is
// not laid out as expected (no code block, line numbers out of sequence,
// an unknown entity), so that a change of the page format cannot pass
// unnoticed as an empty or garbled corpus.
std::string source_page_text(std::string_view html);

}  // namespace tavrin::testing
