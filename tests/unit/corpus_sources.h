// Where a toolchain keeps its library sources, in whichever form it ships them.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tavrin::testing {

// One source file of the corpus.
struct CorpusFile {
  std::filesystem::path path;
  // As `core/num/mod.rs`: the crate, then the path under its `src` folder.
  std::string name;
  // A rustdoc source page (`*.rs.html`) rather than the plain file.
  bool html = false;
};

struct CorpusSources {
  // Sorted by name; empty when the toolchain has no sources.
  std::vector<CorpusFile> files;
  // Which form was found and where, for the test's report.
  std::string found;
  // When nothing was found: where it looked and what to install.
  std::string missing;
};

// The library sources of the given crates under a sysroot: rustdoc's source pages of the `rust-docs`
// component (share/doc/rust/html/src), else the plain sources of rustup's `rust-src` component or of Debian's
// `rust-src` and `rust-web-src` packages (lib/rustlib/src/rust/library, a link to /usr/src/rustc-VERSION for
// Debian). A form counts only when it has every crate.
CorpusSources find_corpus_sources(const std::filesystem::path& sysroot, std::span<const char* const> crates);

// The Rust text of a corpus file: the file itself, or the code of a rustdoc source page. Throws
// std::runtime_error when a file cannot be read or a page is not laid out as expected.
std::string corpus_file_text(const CorpusFile& file);

}  // namespace tavrin::testing
