// The metadata step: compiles the declaration crate with the rustc that will load the library, takes its
// metadata and crate hash, and writes the files that the compile and the link of the library take.
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

use super::layout::{self, DECLARATION_CRATE, REMAPPED_SOURCE};
use super::platform::{self, ObjectFormat};
use super::tool_output::{command_text, io_failure, no_space};

pub struct Metadata {
    pub bytes: Vec<u8>,
    pub hash: String,
    // The rustc command that compiled the crate, with all its arguments.
    pub command: Vec<String>,
}

// Compiles the declaration crate in `work`, which it creates.
pub fn compile_declaration_crate(rustc: &[String], source_dir: &Path, work: &Path) -> Result<Metadata, String> {
    compile_declaration_crate_for(platform::HOST_FORMAT, rustc, source_dir, work)
}

// The same for a rustc whose host has objects of `format` (a cross build's).
pub fn compile_declaration_crate_for(
    format: ObjectFormat,
    rustc: &[String],
    source_dir: &Path,
    work: &Path,
) -> Result<Metadata, String> {
    fs::create_dir_all(work).map_err(|e| io_failure("creating", work, &e))?;
    let shown = command_text(rustc);
    let output_file = work.join(format.declaration_file());
    let mut command = rustc.to_vec();
    for arg in ["--crate-type", "proc-macro", "--crate-name", "tavrin_macros", "--edition", "2021"] {
        command.push(arg.to_owned());
    }
    command.push(format!("--remap-path-prefix={}={REMAPPED_SOURCE}", source_dir.display()));
    command.push(format!("--remap-path-prefix={}=.", work.display()));
    command.push("-o".to_owned());
    command.push(output_file.display().to_string());
    command.push(source_dir.join(DECLARATION_CRATE).display().to_string());
    let (program, args) = command.split_first().ok_or("the rustc command is empty")?;
    let output = Command::new(program)
        .args(args)
        .current_dir(work)
        .output()
        .map_err(|e| format!("the metadata step could not run `{program}` (of `{shown}`): {e}"))?;
    if !output.status.success() {
        let errors = String::from_utf8_lossy(&output.stderr);
        let cause = match no_space(&errors, work) {
            Some(full_disk) => format!("\nThe cause: {full_disk}."),
            None => String::new(),
        };
        return Err(format!(
            "the metadata step failed: `{shown}` could not compile the declaration crate ({}):\n{}{cause}\n\
             The command, as run: {}",
            output.status,
            errors.trim_end(),
            command_text(&command)
        ));
    }
    let bytes = fs::read(&output_file).map_err(|e| io_failure("reading", &output_file, &e))?;
    let (bytes, hash) = format
        .read_declaration_crate(&bytes)
        .map_err(|e| format!("the metadata step: the declaration crate that `{shown}` wrote is unreadable: {e}"))?;
    Ok(Metadata { bytes, hash, command })
}

// The files generated from the metadata, in `out`: the assembly of the two
// exports, the export list, and the raw metadata (which names the library's
// copies). A file whose bytes are already there is left untouched, so that a
// build tool that goes by times relinks only for another compiler.
pub fn write_generated(metadata: &Metadata, out: &Path) -> Result<Generated, String> {
    write_generated_for(platform::HOST_FORMAT, metadata, out)
}

pub fn write_generated_for(format: ObjectFormat, metadata: &Metadata, out: &Path) -> Result<Generated, String> {
    let generated = Generated::in_folder_for(format, out);
    write_if_changed(&generated.assembly, format.metadata_assembly(&metadata.hash, &metadata.bytes).as_bytes())?;
    write_if_changed(&generated.export_list, format.export_list(&metadata.hash).as_bytes())?;
    write_if_changed(&generated.metadata, &metadata.bytes)?;
    Ok(generated)
}

pub struct Generated {
    pub assembly: PathBuf,
    pub export_list: PathBuf,
    pub metadata: PathBuf,
}

impl Generated {
    pub fn in_folder(out: &Path) -> Generated {
        Generated::in_folder_for(platform::HOST_FORMAT, out)
    }

    pub fn in_folder_for(format: ObjectFormat, out: &Path) -> Generated {
        Generated {
            assembly: out.join(layout::METADATA_ASSEMBLY),
            export_list: out.join(format.export_list_file()),
            metadata: out.join(layout::RAW_METADATA),
        }
    }
}

pub fn write_if_changed(path: &Path, bytes: &[u8]) -> Result<(), String> {
    if fs::read(path).is_ok_and(|old| old == bytes) {
        return Ok(());
    }
    if let Some(folder) = path.parent() {
        fs::create_dir_all(folder).map_err(|e| io_failure("creating", folder, &e))?;
    }
    fs::write(path, bytes).map_err(|e| io_failure("writing", path, &e))
}
