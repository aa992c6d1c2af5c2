// The metadata step: compiles the declaration crate with the rustc that will load the library, takes its
// metadata and crate hash, and writes the files that the compile and the link of the library take.
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

use super::layout::{self, DECLARATION_CRATE, REMAPPED_SOURCE};
use super::platform;
use super::text::concat;
use super::tool_output::{command_text, io_failure, no_space};

pub struct Metadata {
    pub bytes: Vec<u8>,
    pub hash: String,
    // The rustc command that compiled the crate, with all its arguments.
    pub command: Vec<String>,
}

// Compiles the declaration crate in `work`, which it creates, for this program's host.
pub fn compile_declaration_crate(rustc: &[String], source_dir: &Path, work: &Path) -> Result<Metadata, String> {
    let (file, command) = run_declaration_crate(rustc, source_dir, work, platform::DECLARATION_FILE)?;
    match platform::read_declaration_crate(&file) {
        Ok((bytes, hash)) => Ok(Metadata { bytes, hash, command }),
        Err(e) => Err(unreadable(rustc, &e)),
    }
}

// Compiles the declaration crate to `work/<file_name>`; returns the file's bytes and the command.
pub fn run_declaration_crate(
    rustc: &[String],
    source_dir: &Path,
    work: &Path,
    file_name: &str,
) -> Result<(Vec<u8>, Vec<String>), String> {
    if let Err(e) = fs::create_dir_all(work) {
        return Err(io_failure("creating", work, &e));
    }
    let shown = command_text(rustc);
    let output_file = work.join(file_name);
    let mut command = rustc.to_vec();
    for arg in &["--crate-type", "proc-macro", "--crate-name", "tavrin_macros", "--edition", "2021"] {
        command.push((*arg).to_owned());
    }
    command.push(concat(&["--remap-path-prefix=", &source_dir.display().to_string(), "=", REMAPPED_SOURCE]));
    command.push(concat(&["--remap-path-prefix=", &work.display().to_string(), "=."]));
    command.push("-o".to_owned());
    command.push(output_file.display().to_string());
    command.push(source_dir.join(DECLARATION_CRATE).display().to_string());
    let Some((program, args)) = command.split_first() else { return Err("the rustc command is empty".to_owned()) };
    let output = match Command::new(program).args(args).current_dir(work).output() {
        Ok(output) => output,
        Err(e) => {
            let why = e.to_string();
            return Err(concat(&["the metadata step could not run `", program, "` (of `", &shown, "`): ", &why]));
        }
    };
    if !output.status.success() {
        let errors = String::from_utf8_lossy(&output.stderr);
        let mut cause = String::new();
        if let Some(full_disk) = no_space(&errors, work) {
            cause = concat(&["\nThe cause: ", &full_disk, "."]);
        }
        return Err(concat(&[
            "the metadata step failed: `",
            &shown,
            "` could not compile the declaration crate (",
            &output.status.to_string(),
            "):\n",
            errors.trim_end(),
            &cause,
            "\nThe command, as run: ",
            &command_text(&command),
        ]));
    }
    match fs::read(&output_file) {
        Ok(bytes) => Ok((bytes, command)),
        Err(e) => Err(io_failure("reading", &output_file, &e)),
    }
}

pub fn unreadable(rustc: &[String], why: &str) -> String {
    concat(&["the metadata step: the declaration crate that `", &command_text(rustc), "` wrote is unreadable: ", why])
}

// The files generated from the metadata, in `out`: the assembly of the two
// exports, the export list, and the raw metadata (which names the library's
// copies). A file whose bytes are already there is left untouched, so that a
// build tool that goes by times relinks only for another compiler.
pub fn write_generated(metadata: &Metadata, out: &Path) -> Result<Generated, String> {
    let generated = Generated::in_folder(out);
    let assembly = platform::metadata_assembly(&metadata.hash, &metadata.bytes);
    write_generated_files(&generated, &assembly, &platform::export_list(&metadata.hash), &metadata.bytes)?;
    Ok(generated)
}

pub fn write_generated_files(generated: &Generated, assembly: &str, export_list: &str, bytes: &[u8]) -> Result<(), String> {
    write_if_changed(&generated.assembly, assembly.as_bytes())?;
    write_if_changed(&generated.export_list, export_list.as_bytes())?;
    write_if_changed(&generated.metadata, bytes)
}

pub struct Generated {
    pub assembly: PathBuf,
    pub export_list: PathBuf,
    pub metadata: PathBuf,
}

impl Generated {
    pub fn in_folder(out: &Path) -> Generated {
        Generated::with_export_list(out, platform::EXPORT_LIST_FILE)
    }

    pub fn with_export_list(out: &Path, export_list_file: &str) -> Generated {
        Generated {
            assembly: out.join(layout::METADATA_ASSEMBLY),
            export_list: out.join(export_list_file),
            metadata: out.join(layout::RAW_METADATA),
        }
    }
}

pub fn write_if_changed(path: &Path, bytes: &[u8]) -> Result<(), String> {
    if let Ok(old) = fs::read(path) {
        if old == bytes {
            return Ok(());
        }
    }
    if let Some(folder) = path.parent() {
        if let Err(e) = fs::create_dir_all(folder) {
            return Err(io_failure("creating", folder, &e));
        }
    }
    match fs::write(path, bytes) {
        Ok(()) => Ok(()),
        Err(e) => Err(io_failure("writing", path, &e)),
    }
}
