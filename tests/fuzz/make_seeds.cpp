// Writes the fuzz targets' seeds: the function items of the toolchain's
// library sources and the `corresponds` uses of the rustc cases, as
// invocations, and a few games of each kind for the wire target.
//   fuzz_seeds OUT_DIR SOURCE_ROOT CASE_DIR...
// SOURCE_ROOT is the toolchain's `share/doc/rust/html/src`.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_function_finder.h"
#include "corpus_source_page.h"
#include "host/fake_host.h"
#include "wire_check.h"
#include "wire_edits.h"

namespace fs = std::filesystem;
using tavrin::testing::FakeHost;

namespace {

// Seeds past this size only slow the fuzzer down.
constexpr size_t kMaxSeed = 4096;
// Enough functions to cover the grammar, few enough to load quickly.
constexpr size_t kMaxLibrarySeeds = 3000;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

tavrin::Span span_of(const tavrin::TokenTree& t) {
  if (auto* g = std::get_if<tavrin::Group>(&t)) return g->span.entire;
  return std::visit([](const auto& x) -> tavrin::Span {
    if constexpr (requires { x.span.entire; }) {
      return x.span.entire;
    } else {
      return x.span;
    }
  }, t);
}

std::vector<std::string> library_functions(const fs::path& root) {
  std::vector<std::string> out;
  for (const char* crate : {"core", "alloc", "std", "proc_macro"}) {
    if (!fs::is_directory(root / crate)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / crate)) {
      if (!entry.is_regular_file() || !entry.path().string().ends_with(".rs.html")) continue;
      try {
        const std::string text = tavrin::testing::source_page_text(read_file(entry.path()));
        FakeHost host;
        const tavrin::StreamHandle stream = host.add_stream(text);
        for (const auto& f : tavrin::testing::find_function_items(host, stream).functions) {
          if (f.trees.empty()) continue;
          const uint32_t lo = host.range(span_of(f.trees.front())).lo;
          const uint32_t hi = host.range(span_of(f.trees.back())).hi;
          if (hi > lo && hi - lo <= kMaxSeed && hi <= text.size()) out.push_back(text.substr(lo, hi - lo));
        }
      } catch (const std::exception&) {
        // A page the lexer or the page reader refuses adds no seeds.
      }
    }
  }
  return out;
}

// Each `#[corresponds(ARG)]` of a case file: ARG, a 0x00 byte, and the
// text up to the next use or the end of the file.
std::vector<std::string> case_uses(const fs::path& dir) {
  std::vector<std::string> out;
  constexpr std::string_view kUse = "#[corresponds(";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".rs") continue;
    const std::string text = read_file(entry.path());
    for (size_t at = text.find(kUse); at != std::string::npos;) {
      const size_t arg = at + kUse.size();
      size_t close = arg;
      for (int depth = 1; close < text.size() && depth > 0; ++close) {
        if (text[close] == '(') ++depth;
        if (text[close] == ')') --depth;
      }
      const size_t item = text.find(']', close);
      const size_t next = text.find(kUse, arg);
      if (item == std::string::npos) break;
      const size_t end = next == std::string::npos ? text.size() : next;
      if (item < end && close > arg) {
        std::string seed = text.substr(arg, close - 1 - arg) + '\0' + text.substr(item + 1, end - item - 1);
        if (seed.size() <= kMaxSeed) out.push_back(std::move(seed));
      }
      at = next;
    }
  }
  return out;
}

std::vector<std::string> wire_games() {
  using tavrin::fuzz::EditKind;
  std::vector<std::string> out;
  for (uint8_t op = 0; op < 7; ++op) {
    out.push_back(std::string{0, static_cast<char>(op), 0});
    out.push_back(std::string{0, static_cast<char>(op), 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});
  }
  for (size_t k = 0; k < tavrin::fuzz::wire_case_count(); ++k) {
    const char c = static_cast<char>(k);
    out.push_back(std::string{1, c, 0});
    // The generation before the newest.
    out.push_back(std::string{3, c, 0});
    for (uint8_t r = 0; r < 6; ++r) {
      for (size_t kind = 1; kind < tavrin::fuzz::kEditKinds; ++kind) {
        out.push_back(std::string{1, c, 0, static_cast<char>(r), static_cast<char>(kind), 3, 0});
      }
    }
    // A short input record.
    out.push_back(std::string{1, c, static_cast<char>(0x80 | 8), 1, 0, 0, 0, 2, 0, 0, 0});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR SOURCE_ROOT CASE_DIR...\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  std::vector<std::string> invocations;
  const std::vector<std::string> library = library_functions(argv[2]);
  const size_t stride = library.size() / kMaxLibrarySeeds + 1;
  for (size_t i = 0; i < library.size(); i += stride) invocations.push_back(library[i]);
  for (int i = 3; i < argc; ++i) {
    for (auto& s : case_uses(argv[i])) invocations.push_back(std::move(s));
  }
  for (size_t i = 0; i < invocations.size(); ++i) {
    const std::string name = "seed-" + std::to_string(i);
    write_seed(out / "invocation", name, invocations[i]);
    write_seed(out / "slowness", name, invocations[i]);
  }
  const std::vector<std::string> games = wire_games();
  for (size_t i = 0; i < games.size(); ++i) write_seed(out / "wire", "seed-" + std::to_string(i), games[i]);
  std::printf("%zu invocation seeds (%zu library functions), %zu wire seeds\n", invocations.size(), library.size(),
              games.size());
  return 0;
}
