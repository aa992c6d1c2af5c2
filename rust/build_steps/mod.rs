// The steps of the library's build that the cargo build script and the CMake build share, written once.
//
// The build script includes this folder as a module; the CMake build compiles
// it, through tool.rs, with the rustc that the library is built for.
pub mod coff;
pub mod description;
pub mod elf;
pub mod json;
pub mod layout;
pub mod metadata;
pub mod object_fields;
pub mod platform;
pub mod rustc_release;
pub mod smoke_check;
pub mod tool_output;
