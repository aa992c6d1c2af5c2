// Finding the library sources: which form counts, which wins, and the names the files get.
#include "corpus_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace tavrin::testing {
namespace {

namespace fs = std::filesystem;

// Builds a miniature sysroot on disk for each test and checks what the search makes of it. A test
// first writes the files of one or both source forms, then searches, since the search reads the
// folders as they are at that moment. Both crates are asked for every time, so leaving one out of
// a form is how a test rules that form out.
constexpr const char* kCrates[] = {"core", "std"};

class CorpusSourceFinding : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder of the system's temporary folder, by a name no other run takes.
    std::random_device random;
    // `create_directory` returns false for a folder that already exists, so a name in use leads to
    // another attempt and is never shared.
    for (int attempt = 0; attempt < 100 && sysroot_.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("tavrin-corpus-sources-" + std::to_string(random()));
      if (fs::create_directory(candidate)) sysroot_ = candidate;
    }
    // With an empty `sysroot_`, `write` would put its files under the working folder; a fatal
    // failure here keeps the test body from running.
    ASSERT_FALSE(sysroot_.empty());
  }
  void TearDown() override { fs::remove_all(sysroot_); }

  // `relative` must not begin with a slash, or `/` would drop `sysroot_` from the path. The
  // temporary stream closes at the end of its statement, so the text is on disk before a search.
  void write(const std::string& relative, const std::string& text) {
    const fs::path path = sysroot_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::vector<std::string> names(const tavrin::testing::CorpusSources& sources) {
    std::vector<std::string> out;
    for (const CorpusFile& f : sources.files) out.push_back(f.name + (f.html ? " (page)" : ""));
    return out;
  }

  fs::path sysroot_;
};

TEST_F(CorpusSourceFinding, PlainSourcesAreNamedByCrateAndPathUnderSrc) {
  write("lib/rustlib/src/rust/library/core/src/num/mod.rs", "fn f() {}");
  // Beside `src`, not under it, so the search never reaches it.
  write("lib/rustlib/src/rust/library/core/tests/skipped.rs", "fn g() {}");
  write("lib/rustlib/src/rust/library/std/src/lib.rs", "fn h() {}");
  const auto sources = find_corpus_sources(sysroot_, kCrates);
  EXPECT_EQ(names(sources), (std::vector<std::string>{"core/num/mod.rs", "std/lib.rs"}));
  EXPECT_EQ(corpus_file_text(sources.files[0]), "fn f() {}");
  EXPECT_TRUE(sources.missing.empty());
}

TEST_F(CorpusSourceFinding, PagesWinOverPlainSourcesAndKeepTheSameNames) {
  write("lib/rustlib/src/rust/library/core/src/num/mod.rs", "fn f() {}");
  write("lib/rustlib/src/rust/library/std/src/lib.rs", "fn h() {}");
  // Empty pages will do: the search goes by file names, and only `corpus_file_text` would refuse
  // them for want of a code block.
  write("share/doc/rust/html/src/core/num/mod.rs.html", "");
  write("share/doc/rust/html/src/std/lib.rs.html", "");
  const auto sources = find_corpus_sources(sysroot_, kCrates);
  EXPECT_EQ(names(sources), (std::vector<std::string>{"core/num/mod.rs (page)", "std/lib.rs (page)"}));
  EXPECT_NE(sources.found.find("share/doc/rust/html/src"), std::string::npos) << sources.found;
}

TEST_F(CorpusSourceFinding, AFormLackingACrateDoesNotCount) {
  // Pages of core only, plain sources of both: the plain sources are read.
  write("share/doc/rust/html/src/core/num/mod.rs.html", "");
  write("lib/rustlib/src/rust/library/core/src/num/mod.rs", "fn f() {}");
  write("lib/rustlib/src/rust/library/std/src/lib.rs", "fn h() {}");
  // The page found for core is discarded with its form; the two forms are never mixed.
  EXPECT_EQ(names(find_corpus_sources(sysroot_, kCrates)),
            (std::vector<std::string>{"core/num/mod.rs", "std/lib.rs"}));
}

TEST_F(CorpusSourceFinding, NothingFoundSaysWhereItLookedAndWhatToInstall) {
  write("lib/rustlib/src/rust/library/core/src/lib.rs", "fn f() {}");  // std missing
  const auto sources = find_corpus_sources(sysroot_, kCrates);
  EXPECT_TRUE(sources.files.empty());
  for (const char* part : {"share/doc/rust/html/src", "lib/rustlib/src/rust/library", "rust-src", "rust-web-src",
                           "rust-docs"}) {
    EXPECT_NE(sources.missing.find(part), std::string::npos) << part << " missing from: " << sources.missing;
  }
}

}  // namespace
}  // namespace tavrin::testing
