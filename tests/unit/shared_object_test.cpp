// The built shared object as rustc sees it: loaded with dlopen, its
// declarations table read by its exported name, its run entry driven by the
// fake host.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/symbol_store.h"
#include "bridge/wire_profile.h"
#include "fake_host.h"
#include "generation_libraries.h"
#include "lib/declarations_table.h"
#include "library_loader.h"
#include "rustc/declaration_symbols.h"

namespace tavrin {
namespace {

using Decls = ProcMacroDecls;

// One shared object to load: the build's own, or one that the tests built
// for each generation from the same core objects.
struct LibraryCase {
  std::string name;
  std::string path;
  int generation;
};
void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }

// The generation of the build's library: the one the build-time check kept,
// as it wrote it beside the library (for an untested rustc that may be an
// older one than the library was linked for), else, where the build checks
// nothing (a sanitizer build), the one it was linked for.
int built_generation() {
  std::ifstream in(TAVRIN_LIBRARY_GENERATION_FILE);
  int generation = 0;
  in >> generation;
  return generation != 0 ? generation : TAVRIN_LIBRARY_GENERATION;
}

std::vector<LibraryCase> library_cases() {
  std::vector<LibraryCase> cases = {{"built", TAVRIN_LIBRARY_PATH, built_generation()}};
  // Every generation the bridge has a profile for, whether or not the build made a library of it: one
  // it did not make has no path, and its case fails.
  for (const wire::Profile* p : wire::kProfiles) {
    std::string path;
    for (const GenerationLibrary& built : kGenerationLibraries) {
      if (built.generation == p->generation) path = built.path;
    }
    cases.push_back({"generation_" + std::to_string(p->generation), path, p->generation});
  }
  return cases;
}

class SharedObject : public ::testing::TestWithParam<LibraryCase> {
 protected:
  // A host of the generation the shared object was built for.
  static const wire::Profile& library_profile() { return *wire::profile_for(GetParam().generation); }

  void SetUp() override {
    ASSERT_NE(wire::profile_for(GetParam().generation), nullptr);
    ASSERT_FALSE(GetParam().path.empty()) << "the build made no library of generation " << GetParam().generation;
    library_ = std::make_unique<testing::LoadedLibrary>(GetParam().path);
    ASSERT_TRUE(library_->loaded()) << library_->error();
    decls_ = static_cast<const Decls*>(library_->symbol(TAVRIN_DECLS_SYMBOL));
    ASSERT_NE(decls_, nullptr) << library_->error();
  }
  std::unique_ptr<testing::LoadedLibrary> library_;
  const Decls* decls_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Libraries, SharedObject, ::testing::ValuesIn(library_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_P(SharedObject, DeclaresOneAttributeMacroNamedCorresponds) {
  ASSERT_EQ(decls_->count, 1u);
  const ProcMacroEntry& e = decls_->entries[0];
  EXPECT_EQ(e.kind, 1u);
  EXPECT_EQ(e.padding, 0u);
  EXPECT_EQ(std::string(e.name, e.name_len), "corresponds");
  EXPECT_EQ(e.unused[0], 0u);
  EXPECT_EQ(e.unused[1], 0u);
  ASSERT_NE(e.run, nullptr);
  // The counters record: four writable u32 counters starting at 1, which
  // every generation's host reads as its own (the host adds to them before
  // every invocation, so only check they are at least 1 and can be written).
  ASSERT_NE(e.counters, nullptr);
  for (int word = 0; word < 4; ++word) EXPECT_GE(e.counters->words[word], 1u) << "word " << word;
  e.counters->words[0] += 1;
}

TEST_P(SharedObject, ItsRunEntryExpandsThroughTheHost) {
  testing::FakeHost host(library_profile());
  const StreamHandle args = host.add_stream("Pool_create");
  const StreamHandle item = host.add_stream("pub fn create() {}");
  const auto result = testing::take_result(decls_->entries[0].run(host.config(args, item)));
  ASSERT_FALSE(result.panicked) << result.panic_text.value_or("");
  ASSERT_TRUE(result.stream);
  // The fake host prints new tokens (which have no source text between them)
  // with a space between trees.
  EXPECT_EQ(host.to_string(*result.stream),
            "#[doc = \"\"] #[doc = \"This corresponds to [`Pool_create`](https://www.tavrin.org/docs/manmaster/"
            "man3/Pool_create.html).\"] #[doc (alias = \"Pool_create\")] pub fn create() {}");
}

TEST_P(SharedObject, ItsRunEntryReportsAMalformedItemAsACompileError) {
  testing::FakeHost host(library_profile());
  const StreamHandle args = host.add_stream("x");
  const StreamHandle item = host.add_stream("struct S;");
  const auto result = testing::take_result(decls_->entries[0].run(host.config(args, item)));
  ASSERT_TRUE(result.stream);
  EXPECT_EQ(host.to_string(*result.stream), ":: core :: compile_error ! { \"expected `fn`\" }");
}

}  // namespace
}  // namespace tavrin
