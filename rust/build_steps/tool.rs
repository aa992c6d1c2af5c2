// The CMake build's way into the shared build steps: a program compiled with the rustc the library is for.
//
//   tavrin_build_steps describe <source dir> <out dir> <build dir> [<host triple>] -- <rustc command...>
//       writes the batches' translation units into <out dir>, and <out dir>/library.cmake, which sets
//       as CMake variables the description's lists, the prefix maps of the source and build folders,
//       what the release table makes of the rustc (refused: the step fails with the message) and the
//       names of the build's files; and the same facts for scripts, as JSON, beside it. The triple,
//       as for `metadata`, names another host than this program's, whose object format the names follow
//   tavrin_build_steps facts <source dir> [-- <rustc command...>]
//       prints the facts of the release table and the build's file names as JSON, for a script
//       that has no build folder; with a rustc, what the table makes of it too (refused: it fails)
//   tavrin_build_steps metadata <source dir> <out dir> [<host triple>] -- <rustc command...>
//       compiles the declaration crate, writes the generated files into <out dir>
//       (and the symbol header the tests include), and prints the crate hash; the triple names
//       the host of the rustc that loads the library where that is not this program's (a cross
//       build), and so the object format
//   tavrin_build_steps inspect-dll <dll>
//       prints what the checks of a Windows DLL read: `section <name> 0x<flags>`, `export <name>` and
//       `import <dll>`, one a line
//   tavrin_build_steps check <source dir> <library> <candidate dir> <work> <generations n,n,...> -- <rustc command...>
//       the build-time check: the first generation is <library> itself, each later one
//       <candidate dir>/<generation folder>/<library file>; the first that passes becomes <library>,
//       and its generation is written beside it to the generation stamp
use std::fs;
use std::path::{Path, PathBuf};
use std::process::ExitCode;

#[allow(dead_code)]
#[path = "mod.rs"]
mod build_steps;
mod facts;

use build_steps::description::{Description, Releases};
use build_steps::object_format::{ObjectFormat, HOST_FORMAT};
use build_steps::{layout, metadata, platform, rustc_release::Rustc, smoke_check};

fn main() -> ExitCode {
    let args: Vec<String> = std::env::args().skip(1).collect();
    let split = args.iter().position(|a| a == "--").unwrap_or(args.len());
    let (own, rustc) = (&args[..split], args.get(split + 1..).unwrap_or(&[]));
    let result = match own.first().map(String::as_str) {
        Some("describe") if own.len() == 4 || own.len() == 5 => {
            run_describe(Path::new(&own[1]), Path::new(&own[2]), Path::new(&own[3]), host_format(own.get(4)), rustc)
        }
        Some("facts") if own.len() == 2 => run_facts(Path::new(&own[1]), rustc),
        Some("metadata") if own.len() == 3 || own.len() == 4 => {
            run_metadata(Path::new(&own[1]), Path::new(&own[2]), host_format(own.get(3)), rustc)
        }
        Some("check") if own.len() == 6 => run_check(&own[1..], rustc),
        Some("inspect-dll") if own.len() == 2 => run_inspect_dll(Path::new(&own[1])),
        _ => Err("usage: tavrin_build_steps describe|facts|metadata|check|inspect-dll ... [-- <rustc command...>]".to_owned()),
    };
    match result {
        Ok(()) => ExitCode::SUCCESS,
        Err(message) => {
            eprintln!("{message}");
            ExitCode::FAILURE
        }
    }
}

// The object format of the host that a triple names, or of this program's own host.
fn host_format(triple: Option<&String>) -> ObjectFormat {
    triple.map_or(HOST_FORMAT, |triple| ObjectFormat::for_target(triple))
}

fn run_describe(
    source_dir: &Path,
    out: &Path,
    build_dir: &Path,
    format: ObjectFormat,
    rustc: &[String],
) -> Result<(), String> {
    let description = Description::read(source_dir)?;
    let releases = Releases::read(source_dir)?;
    let compiler = Rustc::query(rustc)?;
    let verdict = compiler.verdict(&releases)?;
    let mut cmake = facts::CMake::new();
    let mut batches = Vec::new();
    for index in 0..description.batches.len() {
        let file = out.join(format!("batch_{}.cpp", index + 1));
        metadata::write_if_changed(&file, description.batch_text(index).as_bytes())?;
        batches.push(file.display().to_string());
    }
    let in_src = |path: &str| source_dir.join("src").join(path).display().to_string();
    cmake.set("TAVRIN_BATCH_SOURCES", batches);
    cmake.set("TAVRIN_BATCHED_SOURCES", description.batches.iter().flatten().map(|p| in_src(p)).collect());
    cmake.set("TAVRIN_GENERATION_SOURCE", vec![in_src(&description.generation_source)]);
    cmake.set("TAVRIN_LIBRARY_COMPILE_FLAGS", description.compile_flags.clone());
    cmake.set("TAVRIN_LIBRARY_LINK_FLAGS", description.link_flags.clone());
    cmake.set("TAVRIN_PREFIX_MAP_FLAGS", platform::prefix_maps(source_dir, build_dir));
    facts::rustc_variables(&mut cmake, &compiler, &releases, &verdict);
    facts::name_variables(&mut cmake, source_dir, build_dir, &releases, format);
    let facts_file = out.join(layout::BUILD_FACTS);
    cmake.set("TAVRIN_BUILD_FACTS", vec![facts_file.display().to_string()]);
    metadata::write_if_changed(&facts_file, facts::json(&releases, Some((&compiler, &verdict)), format).as_bytes())?;
    metadata::write_if_changed(&out.join("library.cmake"), cmake.text.as_bytes())
}

fn run_facts(source_dir: &Path, rustc: &[String]) -> Result<(), String> {
    let releases = Releases::read(source_dir)?;
    if rustc.is_empty() {
        print!("{}", facts::json(&releases, None, HOST_FORMAT));
        return Ok(());
    }
    let compiler = Rustc::query(rustc)?;
    let verdict = compiler.verdict(&releases)?;
    print!("{}", facts::json(&releases, Some((&compiler, &verdict)), HOST_FORMAT));
    Ok(())
}

fn run_metadata(source_dir: &Path, out: &Path, format: ObjectFormat, rustc: &[String]) -> Result<(), String> {
    let crate_metadata = format.compile_declaration_crate(rustc, source_dir, &out.join("declaration_crate"))?;
    format.write_generated(&crate_metadata, out)?;
    let header = format!(
        "// Generated by the build from the declaration crate.\n#pragma once\n#define TAVRIN_DECLS_SYMBOL \"{}\"\n",
        platform::decls_symbol(&crate_metadata.hash)
    );
    metadata::write_if_changed(&out.join("rustc/declaration_symbols.h"), header.as_bytes())?;
    let flags = format.link_flags(&format.generated_in(out).export_list.display().to_string());
    metadata::write_if_changed(&out.join(layout::LINK_FLAGS_FILE), (flags.join("\n") + "\n").as_bytes())?;
    println!("{}", crate_metadata.hash);
    Ok(())
}

fn run_inspect_dll(dll: &Path) -> Result<(), String> {
    let bytes = fs::read(dll).map_err(|e| format!("reading {} failed: {e}", dll.display()))?;
    let coff = build_steps::coff::Coff::parse(&bytes).map_err(|e| format!("{}: {e}", dll.display()))?;
    for section in coff.sections() {
        println!("section {} 0x{:08x}", section.name, section.flags);
    }
    for name in coff.exported_names()? {
        println!("export {name}");
    }
    for name in coff.imported_dlls()? {
        println!("import {name}");
    }
    Ok(())
}

fn run_check(args: &[String], rustc: &[String]) -> Result<(), String> {
    let (source_dir, library) = (Path::new(&args[0]), PathBuf::from(&args[1]));
    let (candidate_dir, work) = (Path::new(&args[2]), Path::new(&args[3]));
    let mut candidates = Vec::new();
    for (i, generation) in args[4].split(',').enumerate() {
        let generation: u32 = generation.parse().map_err(|_| format!("bad generation `{generation}`"))?;
        let file = if i == 0 {
            library.clone()
        } else {
            layout::in_generation_folder(candidate_dir, generation, platform::LIBRARY_FILE)
        };
        candidates.push((generation, file));
    }
    let compiler = Rustc::query(rustc)?;
    let releases = Releases::read(source_dir)?;
    let tested = compiler.is_known(&releases);
    let stamp = library.with_file_name(layout::GENERATION_STAMP);
    let crate_file = source_dir.join(layout::SMOKE_CRATE);
    match smoke_check::choose(rustc, &crate_file, &candidates, work) {
        Ok(generation) => {
            let kept = &candidates.iter().find(|c| c.0 == generation).expect("a candidate").1;
            if *kept != library {
                fs::copy(kept, &library).map_err(|e| format!("copying {} failed: {e}", kept.display()))?;
            }
            fs::write(&stamp, format!("{generation}\n")).map_err(|e| format!("writing {} failed: {e}", stamp.display()))?;
            println!("{}", smoke_check::kept_text(&compiler.version, tested, generation));
            Ok(())
        }
        Err(failures) => {
            // No library that would break the compiler stays where a user might pick it up.
            let _ = fs::remove_file(&library);
            let _ = fs::remove_file(&stamp);
            let known = releases.known_text();
            let untested = (!tested).then_some(known.as_str());
            let why = smoke_check::failed_text(&compiler.shown(), &compiler.version, &compiler.release, untested, &failures, work);
            Err(format!("tavrin_macros: {why}"))
        }
    }
}
