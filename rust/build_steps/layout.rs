// The names of the build's files and folders, written once: the data files it reads, the crates it
// compiles, the files it generates and the folders of the generations' libraries. The CMake build takes
// them from the build steps' `describe` output, never spelling one itself.
//
// What only the object format decides (the shared object's own name, the export list) is in platform.rs.
use std::path::{Path, PathBuf};

// The data files, relative to the source folder.
pub const LIBRARY_LIST: &str = "src/library.list";
pub const RELEASES_LIST: &str = "rustc/releases.list";
// The crate whose metadata the library carries, and the crate the build-time check expands.
pub const DECLARATION_CRATE: &str = "rustc/declaration_crate.rs";
pub const SMOKE_CRATE: &str = "rustc/smoke_crate.rs";

// The folder, in a build folder, of what the metadata step generates.
pub const GENERATED_FOLDER: &str = "generated";
// The release table's facts and the build's file names as JSON, for the scripts of the tests and the
// benchmarks (see tool.rs).
pub const BUILD_FACTS: &str = "build_facts.json";

// What the metadata step generates: the assembly of the two exports, the raw metadata, and the
// platform's link flags, one a line.
pub const METADATA_ASSEMBLY: &str = "metadata.S";
pub const RAW_METADATA: &str = "metadata.bin";
pub const LINK_FLAGS_FILE: &str = "link_flags.txt";

// Beside a checked library: the generation that passed the check.
pub const GENERATION_STAMP: &str = "tavrin_macros.generation";

// The name that the source folder's path has inside the declaration crate's metadata and the
// library's objects, whatever the checkout: the crate is then the same bytes from every folder.
pub const REMAPPED_SOURCE: &str = "tavrin";

// The folder of one generation's library among several, as in <folder>/generation-2/.
pub fn generation_folder(generation: u32) -> String {
    let mut folder = String::from("generation-");
    folder.push_str(&generation.to_string());
    folder
}

pub fn in_generation_folder(folder: &Path, generation: u32, file: &str) -> PathBuf {
    folder.join(generation_folder(generation)).join(file)
}
