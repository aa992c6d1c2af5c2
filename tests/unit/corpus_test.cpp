// The function-item parse over the toolchain's own library sources: every
// function item with a body in core, alloc, std and proc_macro, as the
// toolchain ships them, must be accepted, but for the few listed in
// corpus_exceptions.txt that use syntax only a nightly compiler takes.
// Each accepted one is also expanded through the fake host: the output must
// be its input, token for token and span for span, with the documentation
// attributes after its outer attributes, in at most seven requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/symbol_store.h"
#include "corpus_function_finder.h"
#include "corpus_sources.h"
#include "diagnostics/function_item.h"
#include "diagnostics/whole_stream.h"
#include "expansion_run.h"
#include "host/fake_host.h"
#include "host/token_dump.h"
#include "rustc/rustc_command.h"
#include "host/message_text.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using testing::FakeHost;

constexpr const char* kCrates[] = {"core", "alloc", "std", "proc_macro"};

// The rustc whose sources are read: TAVRIN_CORPUS_RUSTC (a shell command
// line), so that one test program can read another toolchain's sources,
// else the one the build was configured with.
std::string corpus_rustc() {
  const char* other = std::getenv("TAVRIN_CORPUS_RUSTC");
  return other && *other ? other : TAVRIN_RUSTC_COMMAND;
}

// What that rustc prints for these arguments, without the final line break;
// empty when it cannot run.
std::string rustc_output(const char* arguments) {
  const std::string command = corpus_rustc() + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  if (pclose(pipe) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A function the parse refused, or a file that could not be read as Rust.
struct Refusal {
  std::string file;  // relative to the source root, without ".html"
  uint32_t line = 0;
  std::string function;  // empty for a whole file
  std::string message;
  std::string token;  // the source text the message points at
};

std::string describe(const Refusal& r) {
  std::string s = r.file + ":" + std::to_string(r.line);
  if (!r.function.empty()) s += " fn " + r.function;
  return s + ": " + r.message + " at `" + r.token + "`";
}

// An allowed refusal: nightly-only syntax in one function of one file,
// refused at a token with this text.
struct Exception {
  std::string file, function, token, reason;
  size_t uses = 0;
};

// The `# toolchain: rustc ...` line: the version whose sources the entries
// were taken from.
constexpr std::string_view kToolchainLine = "# toolchain: ";

// Lines of `file | function | token | reason`; `#` begins a comment line.
std::vector<Exception> load_exceptions(const fs::path& path, std::string& toolchain, std::string& error) {
  std::vector<Exception> out;
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path.string();
    return out;
  }
  auto trim = [](std::string s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.starts_with(kToolchainLine)) toolchain = trim(line.substr(kToolchainLine.size()));
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    std::vector<std::string> fields;
    size_t from = 0;
    for (int i = 0; i < 3; ++i) {
      const size_t bar = line.find('|', from);
      if (bar == std::string::npos) break;
      fields.push_back(trim(line.substr(from, bar - from)));
      from = bar + 1;
    }
    fields.push_back(trim(line.substr(from)));
    if (fields.size() != 4 || fields[0].empty() || fields[1].empty() || fields[2].empty() || fields[3].empty()) {
      error = path.string() + ":" + std::to_string(number) + ": want `file | function | token | reason`";
      return out;
    }
    out.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return out;
}

struct FileResult {
  size_t functions = 0;  // found
  size_t accepted = 0;
  std::vector<Refusal> refusals;
  // Accepted functions whose expansion is not their input with the
  // documentation attributes added, or took too many requests.
  std::vector<std::string> bad_expansions;
  size_t most_requests = 0;
};

// The seven requests of an expansion: both inputs taken apart, four
// concats for the new groups, the output's concat.
constexpr size_t kExpansionRequests = 7;

constexpr std::string_view kArgument = "Pool_corpus";

std::vector<std::string> lines_of(const std::string& dump) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs the expansion of `item` under `#[corresponds(Pool_corpus)]`; its
// output's dump, or a panic's text.
std::string expand(FakeHost& host, StreamHandle item, size_t& requests) {
  const testing::Expansion e = testing::expand(host, kArgument, item);
  requests = e.requests.size();
  if (!e.result.stream) return "no output: " + e.result.panic_text.value_or("");
  return testing::dump(host, *e.result.stream);
}

// Where the documentation attributes go in a dump: after the leading `#`
// and bracket-group pairs (with their contents) at the top level.
size_t after_outer_attributes(const std::vector<std::string>& lines) {
  size_t i = 0;
  while (i + 1 < lines.size() && lines[i].starts_with("Punct # ") && lines[i + 1].starts_with("Group [ ")) {
    i += 2;
    while (i < lines.size() && lines[i].starts_with(" ")) ++i;
  }
  return i;
}

// Expands the function of `text[lo, hi)` and compares the output with its
// input and the documentation attributes `doc_lines`.
void check_expansion(FakeHost& host, const std::string& text, uint32_t lo, uint32_t hi,
                     const std::vector<std::string>& doc_lines, const std::string& where, FileResult& result) {
  const StreamHandle item = host.add_stream(std::string_view(text).substr(lo, hi - lo));
  std::vector<std::string> want = lines_of(testing::dump(host, item));
  want.insert(want.begin() + static_cast<std::ptrdiff_t>(after_outer_attributes(want)), doc_lines.begin(),
              doc_lines.end());
  size_t requests = 0;
  const std::vector<std::string> got = lines_of(expand(host, item, requests));
  result.most_requests = std::max(result.most_requests, requests);
  if (got != want) {
    size_t first = 0;
    while (first < got.size() && first < want.size() && got[first] == want[first]) ++first;
    result.bad_expansions.push_back(where + ": output line " + std::to_string(first + 1) + " is `" +
                                    (first < got.size() ? got[first] : "") + "`, want `" +
                                    (first < want.size() ? want[first] : "") + "`");
  } else if (requests > kExpansionRequests) {
    result.bad_expansions.push_back(where + ": " + std::to_string(requests) + " requests");
  }
}

uint32_t line_of(const std::string& text, uint32_t offset) {
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(offset, text.size()));
  return 1 + static_cast<uint32_t>(std::count(text.begin(), end, '\n'));
}

// The refused token's text, for the report and the exceptions: a group
// (pointed at by its opening delimiter) up to its closing one when that is
// near, as in `[const]`.
std::string refused_token(const std::string& text, uint32_t lo, std::string_view token) {
  if (token.size() > 60) return std::string(token.substr(0, 57)) + "...";  // a whole group
  if (token != "(" && token != "[" && token != "{") return std::string(token);
  const char open = token[0];
  const char close = open == '(' ? ')' : open == '[' ? ']' : '}';
  int depth = 0;
  for (size_t i = lo; i < text.size() && i < lo + 48; ++i) {
    if (text[i] == open) ++depth;
    if (text[i] == close && --depth == 0) return text.substr(lo, i + 1 - lo);
  }
  return std::string(token) + "...";
}

// One source file: lexed by the fake host, its function items found and
// each run through the function-item parse, as the expansion runs it.
FileResult check_page(const testing::CorpusFile& file) {
  const std::string& name = file.name;
  FileResult result;
  std::string text;
  try {
    text = testing::corpus_file_text(file);
  } catch (const std::exception& e) {
    result.refusals.push_back({name, 0, "", e.what(), ""});
    return result;
  }
  FakeHost host;
  StreamHandle stream;
  try {
    stream = host.add_stream(text);  // the first stream: offset 0 is the text's first byte
  } catch (const std::exception& e) {
    const auto* lex = dynamic_cast<const testing::LexError*>(&e);
    const uint32_t line = lex ? line_of(text, lex->offset()) : 0;
    result.refusals.push_back({name, line, "", std::string("lexer: ") + e.what(), ""});
    return result;
  }
  testing::FoundFunctions found = testing::find_function_items(host, stream);
  for (uint32_t at : found.unresolved) {
    result.refusals.push_back({name, line_of(text, at), "", "finder: `fn NAME` with neither a body nor `;`", ""});
  }
  const Span call_site = host.globals().call_site;
  // The byte ranges of the accepted functions, expanded once every parse is
  // done: an invocation empties the thread's symbol store, and with it the
  // symbols of the trees found.
  std::vector<std::pair<uint32_t, uint32_t>> accepted;
  std::vector<std::string> accepted_names;
  for (testing::FoundFunction& f : found.functions) {
    ++result.functions;
    const uint32_t hi = host.range(whole_span(f.trees.back())).hi;
    syntax::ParseInput input(std::move(f.trees), call_site, host.direct_opener());
    diagnostics::FunctionItem item;
    const auto failure = diagnostics::parse_whole_stream(
        input, [&](syntax::Cursor& c) { return diagnostics::parse_function_item(c, item); });
    if (failure) {
      const bool at_end = host.is_call_site(failure->span);
      const uint32_t where = at_end ? f.lo : host.range(failure->span).lo;
      const std::string token =
          at_end ? std::string("end of item") : refused_token(text, where, host.text(failure->span));
      result.refusals.push_back({name, line_of(text, where), f.name, syntax::message_text(*failure), token});
    } else if (symbols::text(item.name.sym) != f.name) {
      result.refusals.push_back({name, line_of(text, f.lo), f.name,
                                 "parsed as fn " + std::string(symbols::text(item.name.sym)), ""});
    } else {
      ++result.accepted;
      accepted.emplace_back(f.lo, hi);
      accepted_names.push_back(name + ":" + std::to_string(line_of(text, f.lo)) + " fn " + f.name);
    }
  }
  // The documentation attributes as the dump shows them: an expansion's
  // lines before its `fn`.
  size_t requests = 0;
  std::vector<std::string> doc_lines = lines_of(expand(host, host.add_stream("fn f() {}"), requests));
  doc_lines.resize(doc_lines.size() - 4);
  for (size_t i = 0; i < accepted.size(); ++i) {
    check_expansion(host, text, accepted[i].first, accepted[i].second, doc_lines, accepted_names[i], result);
  }
  return result;
}

// The sysroot whose sources are read: TAVRIN_CORPUS_SYSROOT where the test cannot start that rustc
// itself (a Windows build run under wine, whose rustc is the machine's), else the rustc's own.
std::string corpus_sysroot() {
  const char* given = std::getenv("TAVRIN_CORPUS_SYSROOT");
  return given && *given ? given : rustc_output("--print sysroot");
}

// Its version line, as `-V` prints it: TAVRIN_CORPUS_RUSTC_VERSION where the test cannot start that rustc
// itself, else the rustc's own.
std::string corpus_rustc_version() {
  const char* given = std::getenv("TAVRIN_CORPUS_RUSTC_VERSION");
  return given && *given ? given : rustc_output("-V");
}

TEST(Corpus, EveryLibraryFunctionItemParses) {
  const std::string sysroot = corpus_sysroot();
  const std::string version = corpus_rustc_version();
  ASSERT_FALSE(sysroot.empty()) << "cannot run `" << corpus_rustc() << " --print sysroot`";
  const testing::CorpusSources sources = testing::find_corpus_sources(sysroot, kCrates);
  if (sources.files.empty()) {
    GTEST_SKIP() << "corpus: " << version << " at " << sysroot << ": " << sources.missing;
  }
  std::printf("corpus: %s's %s\n", version.c_str(), sources.found.c_str());
  const std::vector<testing::CorpusFile>& pages = sources.files;

  std::string error;
  const fs::path exceptions_file = fs::path(TAVRIN_SOURCE_DIR) / "tests/unit/corpus_exceptions.txt";
  std::string toolchain;
  std::vector<Exception> exceptions = load_exceptions(exceptions_file, toolchain, error);
  ASSERT_TRUE(error.empty()) << error;
  // The entries name the functions of one toolchain's sources. Another
  // toolchain's sources use the same nightly-only syntax in other places:
  // there a refusal is excused by the token alone, and entries may go
  // unused.
  const bool same_toolchain = version == toolchain;
  if (!same_toolchain) {
    std::printf("corpus: exceptions were taken from %s, the sources are %s's: matching by token only\n",
                toolchain.c_str(), version.c_str());
  }

  // Each page on its own host and its own thread's symbol store.
  std::vector<FileResult> results(pages.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < pages.size();) {
      results[i] = check_page(pages[i]);
      symbols::clear();
    }
  };
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();

  size_t functions = 0, accepted = 0, excepted = 0, most_requests = 0;
  std::vector<std::string> refused, bad_expansions;
  for (const FileResult& r : results) {
    functions += r.functions;
    accepted += r.accepted;
    most_requests = std::max(most_requests, r.most_requests);
    bad_expansions.insert(bad_expansions.end(), r.bad_expansions.begin(), r.bad_expansions.end());
    for (const Refusal& refusal : r.refusals) {
      auto match = std::find_if(exceptions.begin(), exceptions.end(), [&](const Exception& e) {
        return e.token == refusal.token &&
               (!same_toolchain || (e.file == refusal.file && e.function == refusal.function));
      });
      if (match != exceptions.end()) {
        ++match->uses;
        ++excepted;
      } else {
        refused.push_back(describe(refusal));
      }
    }
  }
  std::printf("corpus: %zu functions parsed, %zu exceptions, %zu files\n", accepted, excepted, pages.size());
  std::printf("corpus: %zu function items found, %zu refused outside the exceptions\n", functions,
              refused.size());

  std::printf("corpus: at most %zu requests per expansion of an accepted function\n", most_requests);

  std::string report;
  for (const std::string& r : refused) report += "  " + r + "\n";
  EXPECT_TRUE(refused.empty()) << refused.size() << " refusals outside the exceptions:\n" << report;
  report.clear();
  for (size_t i = 0; i < bad_expansions.size() && i < 20; ++i) report += "  " + bad_expansions[i] + "\n";
  EXPECT_TRUE(bad_expansions.empty()) << bad_expansions.size() << " expansions differ from their input:\n" << report;
  EXPECT_LE(most_requests, kExpansionRequests);
  for (const Exception& e : exceptions) {
    if (!same_toolchain) break;
    EXPECT_GT(e.uses, 0u) << "stale exception, nothing refused: " << e.file << " | " << e.function << " | "
                          << e.token;
  }
}

}  // namespace
}  // namespace tavrin
