// The object format of a host named at run time, for the CMake build's tool: a cross build names the
// host of the rustc that loads the library, which need not be this program's. The build script has no
// use for it: it builds for its own host, whose names are platform.rs's constants.
use std::path::Path;

use super::metadata::{self, Generated, Metadata};
use super::{coff_files, platform};

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum ObjectFormat {
    Elf,
    Coff,
}

// The format of the host this program was compiled for.
pub const HOST_FORMAT: ObjectFormat = if cfg!(windows) { ObjectFormat::Coff } else { ObjectFormat::Elf };

impl ObjectFormat {
    // The format of a target triple's objects: PE for Windows, ELF for the rest that the library knows.
    pub fn for_target(triple: &str) -> ObjectFormat {
        if triple.split('-').any(|part| part == "windows") {
            ObjectFormat::Coff
        } else {
            ObjectFormat::Elf
        }
    }

    pub const fn library_file(self) -> &'static str {
        match self {
            ObjectFormat::Elf => platform::ELF_LIBRARY_FILE,
            ObjectFormat::Coff => coff_files::LIBRARY_FILE,
        }
    }

    pub const fn declaration_file(self) -> &'static str {
        match self {
            ObjectFormat::Elf => platform::ELF_DECLARATION_FILE,
            ObjectFormat::Coff => coff_files::DECLARATION_FILE,
        }
    }

    pub const fn export_list_file(self) -> &'static str {
        match self {
            ObjectFormat::Elf => platform::ELF_EXPORT_LIST_FILE,
            ObjectFormat::Coff => coff_files::EXPORT_LIST_FILE,
        }
    }

    // The declaration crate's metadata section and crate hash (the hex digits of
    // its `__rustc_proc_macro_decls_<hash>__` export).
    pub fn read_declaration_crate(self, bytes: &[u8]) -> Result<(Vec<u8>, String), String> {
        match self {
            ObjectFormat::Elf => platform::read_elf_declaration_crate(bytes),
            ObjectFormat::Coff => coff_files::read_declaration_crate(bytes),
        }
    }

    pub fn metadata_assembly(self, hash: &str, metadata: &[u8]) -> String {
        match self {
            ObjectFormat::Elf => platform::elf_metadata_assembly(hash, metadata),
            ObjectFormat::Coff => coff_files::metadata_assembly(hash, metadata),
        }
    }

    pub fn export_list(self, hash: &str) -> String {
        match self {
            ObjectFormat::Elf => platform::elf_export_list(hash),
            ObjectFormat::Coff => coff_files::export_list(hash),
        }
    }

    // The link flags of the platform, after the description's own.
    pub fn link_flags(self, export_list_path: &str) -> Vec<String> {
        match self {
            ObjectFormat::Elf => platform::elf_link_flags(export_list_path),
            ObjectFormat::Coff => coff_files::link_flags(export_list_path),
        }
    }

    // The metadata step for a rustc whose host has objects of this format.
    pub fn compile_declaration_crate(self, rustc: &[String], source_dir: &Path, work: &Path) -> Result<Metadata, String> {
        let (file, command) = metadata::run_declaration_crate(rustc, source_dir, work, self.declaration_file())?;
        match self.read_declaration_crate(&file) {
            Ok((bytes, hash)) => Ok(Metadata { bytes, hash, command }),
            Err(e) => Err(metadata::unreadable(rustc, &e)),
        }
    }

    pub fn generated_in(self, out: &Path) -> Generated {
        Generated::with_export_list(out, self.export_list_file())
    }

    pub fn write_generated(self, metadata: &Metadata, out: &Path) -> Result<Generated, String> {
        let generated = self.generated_in(out);
        let assembly = self.metadata_assembly(&metadata.hash, &metadata.bytes);
        metadata::write_generated_files(&generated, &assembly, &self.export_list(&metadata.hash), &metadata.bytes)?;
        Ok(generated)
    }
}

#[cfg(test)]
mod tests {
    use super::ObjectFormat;

    #[test]
    fn the_format_follows_the_hosts_triple() {
        for (triple, format) in [
            ("x86_64-unknown-linux-gnu", ObjectFormat::Elf),
            ("aarch64-unknown-linux-gnu", ObjectFormat::Elf),
            ("x86_64-pc-windows-gnu", ObjectFormat::Coff),
            ("x86_64-pc-windows-msvc", ObjectFormat::Coff),
        ] {
            assert_eq!(ObjectFormat::for_target(triple), format, "{triple}");
        }
    }
}
