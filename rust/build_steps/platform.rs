// Everything of the library's build that is specific to a platform: the file names, the section that
// carries the metadata, the exported-symbol list, the generated assembly and the link flags, for ELF
// (Linux) and PE/COFF (Windows); and what is specific to an architecture (x86_64, aarch64) in them.
//
// The format is the one of the host the library is built for: the host of the rustc that loads it. The
// constants and free functions below are this program's own host's (the build script runs on the host
// that the proc macro is built for); `ObjectFormat` gives another's, for a cross build.
use std::path::Path;

use super::coff::Coff;
use super::elf::Elf;
use super::layout::REMAPPED_SOURCE;

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum ObjectFormat {
    Elf,
    Coff,
}

// The format of the host this program was compiled for.
pub const HOST_FORMAT: ObjectFormat = if cfg!(windows) { ObjectFormat::Coff } else { ObjectFormat::Elf };

// The shared object that rustc loads, and the one the declaration crate
// compiles to.
pub const LIBRARY_FILE: &str = HOST_FORMAT.library_file();
pub const DECLARATION_FILE: &str = HOST_FORMAT.declaration_file();
// The section in which rustc writes a proc-macro crate's metadata, and
// where it looks for it; not loaded into memory on ELF, loaded read-only on
// PE (rustc's own windows-gnu proc macros carry it so).
pub const METADATA_SECTION: &str = ".rustc";
// The export list the link is given.
pub const EXPORT_LIST_FILE: &str = HOST_FORMAT.export_list_file();

// A PE section's flags as rustc writes the metadata section: initialized data, readable.
pub const COFF_METADATA_FLAGS: u32 = 0x4000_0040;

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
            ObjectFormat::Elf => "libtavrin_macros.so",
            ObjectFormat::Coff => "tavrin_macros.dll",
        }
    }

    pub const fn declaration_file(self) -> &'static str {
        match self {
            ObjectFormat::Elf => "libtavrin_macros_declaration.so",
            ObjectFormat::Coff => "tavrin_macros_declaration.dll",
        }
    }

    pub const fn export_list_file(self) -> &'static str {
        match self {
            ObjectFormat::Elf => "exports.map",
            ObjectFormat::Coff => "exports.def",
        }
    }

    // The declaration crate's metadata section and crate hash (the hex digits of
    // its `__rustc_proc_macro_decls_<hash>__` export).
    pub fn read_declaration_crate(self, bytes: &[u8]) -> Result<(Vec<u8>, String), String> {
        let (metadata, names) = match self {
            ObjectFormat::Elf => {
                let elf = Elf::parse(bytes)?;
                let metadata = elf.section(METADATA_SECTION)?.ok_or("it has no .rustc section")?.to_vec();
                (metadata, elf.dynamic_symbol_names()?)
            }
            ObjectFormat::Coff => {
                let coff = Coff::parse(bytes)?;
                let metadata = coff.section(METADATA_SECTION)?.ok_or("it has no .rustc section")?.to_vec();
                (metadata, coff.exported_names()?)
            }
        };
        let hash = names.iter().find_map(|name| {
            let digits = name.strip_prefix("__rustc_proc_macro_decls_")?.strip_suffix("__")?;
            digits.bytes().all(|b| b.is_ascii_hexdigit()).then(|| digits.to_owned())
        });
        let hash = hash.ok_or_else(|| format!("it exports no declarations table: {}", names.join(" ")))?;
        Ok((metadata, hash))
    }

    // The assembly of the two exported symbols: the metadata in a `.rustc` section, and the
    // declarations table, 16 bytes read-only after relocation, pointing at the one entry that
    // src/lib/declarations.cpp defines. The bytes are written out, so the file names no path.
    pub fn metadata_assembly(self, hash: &str, metadata: &[u8]) -> String {
        match self {
            ObjectFormat::Elf => elf_metadata_assembly(hash, metadata),
            ObjectFormat::Coff => coff_metadata_assembly(hash, metadata),
        }
    }

    pub fn export_list(self, hash: &str) -> String {
        match self {
            ObjectFormat::Elf => elf_export_list(hash),
            ObjectFormat::Coff => coff_export_list(hash),
        }
    }

    // The link flags of the platform, after the description's own.
    pub fn link_flags(self, export_list_path: &str) -> Vec<String> {
        match self {
            ObjectFormat::Elf => elf_link_flags(export_list_path),
            ObjectFormat::Coff => coff_link_flags(export_list_path),
        }
    }
}

pub fn read_declaration_crate(bytes: &[u8]) -> Result<(Vec<u8>, String), String> {
    HOST_FORMAT.read_declaration_crate(bytes)
}

pub fn decls_symbol(hash: &str) -> String {
    format!("__rustc_proc_macro_decls_{hash}__")
}

pub fn metadata_symbol(hash: &str) -> String {
    format!("rust_metadata_tavrin_macros_{hash}")
}

pub fn metadata_assembly(hash: &str, metadata: &[u8]) -> String {
    HOST_FORMAT.metadata_assembly(hash, metadata)
}

// ELF: the metadata's `.rustc` section is not loaded.
fn elf_metadata_assembly(hash: &str, metadata: &[u8]) -> String {
    let mut s = String::from("// Generated by the build from the declaration crate's metadata.\n");
    let (decls, meta) = (decls_symbol(hash), metadata_symbol(hash));
    s.push_str(&format!("    .section .rustc,\"\",@progbits\n    .globl {meta}\n{meta}:\n"));
    push_bytes(&mut s, metadata);
    s.push_str(&format!(
        "    .section .data.rel.ro,\"aw\",@progbits\n    .p2align 3\n    .globl {decls}\n    .type {decls},@object\n    .size {decls},16\n{decls}:\n    .quad tavrin_proc_macro_entries\n    .quad 1\n"
    ));
    s.push_str(architecture_assembly());
    s.push_str("    .section .note.GNU-stack,\"\",@progbits\n");
    s
}

// What the architecture adds to the generated assembly. The library is for the host of the rustc that
// loads it, which is the host this program (the build script, the build steps) was compiled for.
//
// aarch64: atomic operations (the statically linked C++ runtime's, in its exception and static-local
// guard code, and ours) call libgcc's outline helpers, which choose between the LSE instructions and
// LL/SC loops by a flag that a constructor of libgcc's sets at load time from the CPU's features.
// Compiling our sources with -mno-outline-atomics would not help: the runtime's objects need the helpers.
// Defining the flag here, hidden and always 0, keeps that constructor out of the link (the linker takes
// it from libgcc only for an undefined flag), so loading the library runs none of libgcc's code; the
// helpers then take the LL/SC loops, which every aarch64 CPU runs. The atomics are counts and guards
// taken a few times per expansion, never contended in a loop, so the LSE instructions would buy nothing
// measurable.
pub fn architecture_assembly() -> &'static str {
    if cfg!(target_arch = "aarch64") {
        AARCH64_ATOMICS_FLAG
    } else {
        ""
    }
}

pub const AARCH64_ATOMICS_FLAG: &str = "    .section .rodata.__aarch64_have_lse_atomics,\"a\",@progbits
    .globl __aarch64_have_lse_atomics
    .hidden __aarch64_have_lse_atomics
    .type __aarch64_have_lse_atomics,@object
    .size __aarch64_have_lse_atomics,1
__aarch64_have_lse_atomics:
    .byte 0
";

fn push_bytes(s: &mut String, metadata: &[u8]) {
    for line in metadata.chunks(16) {
        let bytes: Vec<String> = line.iter().map(|b| format!("0x{b:02x}")).collect();
        s.push_str(&format!("    .byte {}\n", bytes.join(",")));
    }
}

// PE: no ELF directives (types, sizes, the stack note). The `.rustc` section gets rustc's flags
// ("dr": initialized data, read-only); the table goes in `.rdata`, whose one relocated pointer the
// loader fixes up. The x86_64 Windows ABI adds no underscore to C names.
fn coff_metadata_assembly(hash: &str, metadata: &[u8]) -> String {
    let mut s = String::from("// Generated by the build from the declaration crate's metadata.\n");
    let (decls, meta) = (decls_symbol(hash), metadata_symbol(hash));
    s.push_str(&format!("    .section .rustc,\"dr\"\n    .globl {meta}\n{meta}:\n"));
    push_bytes(&mut s, metadata);
    s.push_str(&format!(
        "    .section .rdata,\"dr\"\n    .p2align 3\n    .globl {decls}\n{decls}:\n    .quad tavrin_proc_macro_entries\n    .quad 1\n"
    ));
    s
}

pub fn export_list(hash: &str) -> String {
    HOST_FORMAT.export_list(hash)
}

// A linker version script that exports the two symbols and nothing else.
fn elf_export_list(hash: &str) -> String {
    format!(
        "{{\n  global:\n    {};\n    {};\n  local: *;\n}};\n",
        decls_symbol(hash),
        metadata_symbol(hash)
    )
}

// A module-definition file that exports the two symbols, undecorated, and nothing else (with none, the
// GNU linker exports every global symbol). Both are data, not functions.
fn coff_export_list(hash: &str) -> String {
    format!("EXPORTS\n    {} DATA\n    {} DATA\n", decls_symbol(hash), metadata_symbol(hash))
}

pub fn link_flags(export_list_path: &str) -> Vec<String> {
    HOST_FORMAT.link_flags(export_list_path)
}

fn elf_link_flags(export_list_path: &str) -> Vec<String> {
    vec![
        format!("-Wl,--version-script={export_list_path}"),
        "-Wl,--no-undefined".to_owned(),
        "-Wl,-z,defs".to_owned(),
    ]
}

// PE: the .def file is an input of the link. -static links the C++ runtime and, with the posix thread
// model, winpthread in, so the DLL imports only the system's DLLs. The PE linker has no `-z defs`;
// --no-undefined is its check. The header's timestamp left out and a fixed image base (by default the
// base is derived from the output's path) make the bytes the same from every folder.
fn coff_link_flags(export_list_path: &str) -> Vec<String> {
    vec![
        export_list_path.to_owned(),
        "-static".to_owned(),
        "-Wl,--no-undefined".to_owned(),
        "-Wl,--no-insert-timestamp".to_owned(),
        "-Wl,--disable-auto-image-base".to_owned(),
    ]
}

// The compile flags that keep the source and build folders' paths out of
// what is compiled, mapped to names that are the same for every checkout.
// The build folder's map comes last, so that it wins where the build folder
// lies inside the source folder.
pub fn prefix_maps(source_dir: &Path, build_dir: &Path) -> Vec<String> {
    vec![
        format!("-ffile-prefix-map={}={}", source_dir.display(), REMAPPED_SOURCE),
        format!("-ffile-prefix-map={}=.", build_dir.display()),
    ]
}

// Whether a process of this id runs, as /proc shows it. Where /proc shows
// no process at all (not mounted), every process counts as running, so that
// nothing another build may still write is taken for a leftover.
pub fn process_is_running(pid: u32) -> bool {
    let proc = Path::new("/proc");
    !proc.join("self").exists() || proc.join(pid.to_string()).exists()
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

    // The PE assembly carries none of ELF's directives, which the COFF assembler rejects, and the
    // module-definition file exports the two names and nothing else.
    #[test]
    fn the_pe_files_name_the_two_exports_without_elf_directives() {
        let assembly = ObjectFormat::Coff.metadata_assembly("0123abcd", &[1, 2, 3]);
        for elf_only in ["@progbits", ".type", ".size", ".note.GNU-stack", ".hidden"] {
            assert!(!assembly.contains(elf_only), "{elf_only} in:\n{assembly}");
        }
        assert!(assembly.contains(".section .rustc,\"dr\"\n"), "{assembly}");
        assert!(assembly.contains("    .byte 0x01,0x02,0x03\n"), "{assembly}");
        let def = ObjectFormat::Coff.export_list("0123abcd");
        let names: Vec<&str> = def.lines().skip(1).filter_map(|l| l.split_whitespace().next()).collect();
        assert_eq!(def.lines().next(), Some("EXPORTS"));
        assert_eq!(names, ["__rustc_proc_macro_decls_0123abcd__", "rust_metadata_tavrin_macros_0123abcd"]);
        let flags = ObjectFormat::Coff.link_flags("x.def");
        assert!(flags.contains(&"-static".to_owned()) && !flags.iter().any(|f| f.contains("-z,defs")), "{flags:?}");
    }
}
