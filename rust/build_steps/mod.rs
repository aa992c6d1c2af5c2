// The steps of the library's build that the cargo build script and the CMake build share, written once.
//
// The CMake build compiles this folder, through tool.rs, with the rustc that the library is built for.
// The build script names the modules it compiles itself (rust/build_script/main.rs): those its host
// needs, without the tool's own.
pub mod coff;
pub mod coff_files;
pub mod description;
pub mod elf;
pub mod json;
pub mod layout;
pub mod metadata;
pub mod object_fields;
pub mod object_format;
pub mod platform;
pub mod rustc_release;
pub mod smoke_check;
pub mod text;
pub mod tool_output;
