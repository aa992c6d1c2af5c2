// Finds a toolchain's library sources as rustdoc pages or plain files, and reads them back as Rust text.
#include "corpus_sources.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "corpus_source_page.h"

namespace tavrin::testing {

namespace {

namespace fs = std::filesystem;

// One way a toolchain ships its sources: under the sysroot, a folder of one folder per crate, the crate's files
// in it (or in its `src`), each with a suffix.
struct SourceForm {
  const char* description;
  const char* root;
  const char* crate_subfolder;
  std::string_view suffix;
  bool html;
};

// The pages first: the exceptions list was taken from them, and they hold only the files that are built for
// this target, where the plain sources hold every platform's.
constexpr SourceForm kForms[] = {
    {"rustdoc source pages", "share/doc/rust/html/src", "", ".rs.html", true},
    {"plain sources", "lib/rustlib/src/rust/library", "src", ".rs", false},
};

// The files of one form, or nothing when a crate is missing from it.
std::vector<CorpusFile> collect(const SourceForm& form, const fs::path& sysroot, std::span<const char* const> crates) {
  std::vector<CorpusFile> files;
  for (const char* crate : crates) {
    const fs::path folder = sysroot / form.root / crate / form.crate_subfolder;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return {};
    const size_t before = files.size();
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || !path.ends_with(form.suffix)) continue;
      std::string name = std::string(crate) + "/" + fs::relative(entry.path(), folder).generic_string();
      name.resize(name.size() - (form.suffix.size() - 3));  // keep the ".rs"
      files.push_back({entry.path(), std::move(name), form.html});
    }
    if (error || files.size() == before) return {};
  }
  std::sort(files.begin(), files.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return files;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

CorpusSources find_corpus_sources(const fs::path& sysroot, std::span<const char* const> crates) {
  CorpusSources sources;
  std::string looked;
  for (const SourceForm& form : kForms) {
    sources.files = collect(form, sysroot, crates);
    if (!sources.files.empty()) {
      sources.found = std::string(form.description) + " in " + (sysroot / form.root).string();
      return sources;
    }
    looked += (looked.empty() ? "" : " and ") + (sysroot / form.root).string();
  }
  sources.missing = "no library sources of this toolchain (looked for " + looked +
                    "); install them: `rustup component add rust-docs` or `rustup component add rust-src` for a "
                    "rustup toolchain, the rust-src package for Debian's rustc, rust-web-src for its rustc-web";
  return sources;
}

std::string corpus_file_text(const CorpusFile& file) {
  std::string bytes = read_file(file.path);
  return file.html ? source_page_text(bytes) : bytes;
}

}  // namespace tavrin::testing
