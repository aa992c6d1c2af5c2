// Turns a rustdoc source page back into the Rust text it shows.
#include "corpus_source_page.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace tavrin::testing {

namespace {

// Cuts the first code block out of the page and copies it in one forward pass, skipping tags,
// decoding entities and keeping the rest. The line-number anchors serve as a check on the way:
// they must count up from 1, stand at line starts and agree in the end with the lines copied. Any
// departure throws through one helper, so a caller gets the whole text or none.
constexpr std::string_view kCodeOpen = "<pre class=\"rust\"><code>";
constexpr std::string_view kCodeClose = "</code></pre>";

[[noreturn]] void malformed(const std::string& what) {
  throw std::runtime_error("rustdoc source page: " + what);
}

// The lead byte takes the top bits and each following byte six more: 0x20AC gives 0xE0|2, 0x80|2
// and 0x80|0x2C, that is E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    malformed("character reference out of range");
  }
}

// `name` is what stands between `&` and `;`.
void append_entity(std::string& out, std::string_view name) {
  if (name == "lt") return void(out += '<');
  if (name == "gt") return void(out += '>');
  if (name == "amp") return void(out += '&');
  if (name == "quot") return void(out += '"');
  if (name == "apos") return void(out += '\'');
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t cp = 0;
    // A number too large for 32 bits sets `ec`, and a stray character leaves `end` short of the
    // last digit; both fall through to the refusal below.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
      return append_utf8(out, cp);
    }
  }
  malformed("unknown entity &" + std::string(name) + ";");
}

}  // namespace

std::string source_page_text(std::string_view html) {
  const size_t open = html.find(kCodeOpen);
  if (open == std::string_view::npos) malformed("no code block");
  const size_t begin = open + kCodeOpen.size();
  const size_t close = html.find(kCodeClose, begin);
  if (close == std::string_view::npos) malformed("code block not closed");
  const std::string_view code = html.substr(begin, close - begin);

  std::string out;
  out.reserve(code.size() / 2);
  // Also the last number accepted, so the next anchor must hold `lines + 1`.
  uint32_t lines = 0;  // line-number anchors seen
  size_t i = 0;
  while (i < code.size()) {
    const char ch = code[i];
    if (ch == '<') {
      const size_t tag_end = code.find('>', i);
      if (tag_end == std::string_view::npos) malformed("tag not closed");
      const std::string_view tag = code.substr(i, tag_end + 1 - i);
      // Only the tag itself is skipped; the text after it is copied by later rounds, which is how
      // the contents of a span survive.
      i = tag_end + 1;
      // The line-number column: `<a href=#N id=N data-nosnippet>N</a>` at
      // the start of each line. Its text is not part of the source.
      if (tag.starts_with("<a ") && tag.find("data-nosnippet") != std::string_view::npos) {
        const size_t anchor_close = code.find("</a>", i);
        if (anchor_close == std::string_view::npos) malformed("line number not closed");
        const std::string_view number = code.substr(i, anchor_close - i);
        uint32_t n = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        if (ec != std::errc() || end != number.data() + number.size() || n != lines + 1) {
          malformed("line number '" + std::string(number) + "' where " + std::to_string(lines + 1) +
                    " was due");
        }
        // `out` is empty only before the first text, where no newline can precede the number.
        if (!out.empty() && out.back() != '\n') {
          malformed("line number " + std::to_string(n) + " inside a line");
        }
        ++lines;
        i = anchor_close + 4;
      }
      continue;
    }
    if (ch == '&') {
      const size_t semi = code.find(';', i);
      // The limit keeps a lone `&` from pairing with a `;` much further on; it leaves room for a
      // name of 11 characters.
      if (semi == std::string_view::npos || semi - i > 12) malformed("bare '&' in code");
      append_entity(out, code.substr(i + 1, semi - i - 1));
      i = semi + 1;
      continue;
    }
    // Text with no newline before the first anchor is caught by the anchor's own check instead, as
    // a number inside a line.
    if (ch == '\n' && lines == 0) malformed("text before the first line number");
    out += ch;
    ++i;
  }

  // Every line, the last included, ends in a newline and had its number.
  size_t newlines = 0;
  for (char c : out) newlines += c == '\n';
  // A last line without a newline still counts: "a\nb" has one newline and needs two numbers. An
  // empty block needs none.
  const size_t expected_lines = newlines + (out.empty() || out.back() == '\n' ? 0 : 1);
  if (expected_lines != lines) {
    malformed(std::to_string(lines) + " line numbers for " + std::to_string(expected_lines) + " lines");
  }
  return out;
}

}  // namespace tavrin::testing
