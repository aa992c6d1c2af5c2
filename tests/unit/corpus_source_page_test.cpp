// Rustdoc source pages turned back into Rust text: markup, the line-number
// column and entities removed; a page of another layout refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "corpus_source_page.h"

namespace tavrin {
namespace {

using testing::source_page_text;

std::string page(const std::string& code) {
  return "<html><body><div class=\"example-wrap\"><pre class=\"rust\"><code>" + code +
         "</code></pre></div></body></html>";
}

std::string line(int n, const std::string& rest) {
  const std::string k = std::to_string(n);
  return "<a href=#" + k + " id=" + k + " data-nosnippet>" + k + "</a>" + rest;
}

TEST(CorpusSourcePage, DropsMarkupAndLineNumbers) {
  const std::string html = page(line(1, "<span class=\"kw\">pub fn </span>f() {\n") +
                                line(2, "    <span class=\"number\">12</span>\n") + line(3, "}\n"));
  EXPECT_EQ(source_page_text(html), "pub fn f() {\n    12\n}\n");
}

TEST(CorpusSourcePage, SpansAcrossLinesKeepTheText) {
  // rustdoc closes a doc comment's span on the next line, after its number.
  const std::string html = page(line(1, "<span class=\"doccomment\">/// Doc.\n") +
                                line(2, "</span><span class=\"kw\">fn </span>g() {}\n"));
  EXPECT_EQ(source_page_text(html), "/// Doc.\nfn g() {}\n");
}

TEST(CorpusSourcePage, UnescapesEntities) {
  struct Case {
    const char* escaped;
    const char* text;
  };
  const Case cases[] = {
      {"a &lt;b&gt; &amp;c", "a <b> &c"},
      {"&quot;x&quot; &apos;y&#39;", "\"x\" 'y'"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#xE9;&#x20AC;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_page_text(page(line(1, std::string(c.escaped) + "\n"))), std::string(c.text) + "\n")
        << c.escaped;
  }
}

TEST(CorpusSourcePage, KeepsLinksThatAreNotLineNumbers) {
  // A jump-to-definition link holds source text.
  const std::string html = page(line(1, "<a href=\"../x.rs.html#3\">Thing</a>::new()\n"));
  EXPECT_EQ(source_page_text(html), "Thing::new()\n");
}

TEST(CorpusSourcePage, RefusesPagesOfAnotherLayout) {
  const std::string cases[] = {
      "<html><body>no code here</body></html>",                  // no code block
      "<pre class=\"rust\"><code>" + line(1, "fn f() {}\n"),      // not closed
      page(line(1, "a\n") + line(3, "b\n")),                     // a line number skipped
      page(line(1, "a\n") + "b\n"),                              // a line without its number
      page(line(1, "a ") + line(2, "b\n")),                      // a number inside a line
      page(line(1, "&nbsp;\n")),                                 // an entity no source holds
      page(line(1, "a & b\n")),                                  // a bare ampersand
      page(line(1, "&#x110000;\n")),                             // past the last code point
  };
  for (const std::string& html : cases) {
    EXPECT_THROW(source_page_text(html), std::runtime_error) << html;
  }
}

}  // namespace
}  // namespace tavrin
