// Compiles and links the library with the C++ compiler alone: the batches in parallel, the metadata step
// beside them, then one shared object for each candidate generation, proved by the smoke check.
use std::fs::{self, File};
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::sync::Mutex;
use std::thread;

use crate::build_steps::description::Description;
use crate::build_steps::metadata::{self, Generated};
use crate::build_steps::rustc_release::Rustc;
use crate::build_steps::{platform, smoke_check};
use crate::compiler::Compiler;

pub struct Inputs<'a> {
    pub source_dir: &'a Path,
    pub work: &'a Path,
    pub compiler: &'a Compiler,
    pub description: &'a Description,
    pub rustc: &'a Rustc,
    // The generations to try, in order.
    pub candidates: &'a [u32],
    // For a rustc the release table does not list, the releases it does.
    pub untested: Option<String>,
    pub jobs: usize,
}

pub struct Built {
    pub library: PathBuf,
    pub metadata: PathBuf,
    pub generation: u32,
}

// One compiler run: what it does, as messages say it ("compiling batch_1"),
// and its arguments after the compiler command.
struct Job {
    name: String,
    args: Vec<String>,
}

pub fn build(inputs: &Inputs) -> Result<Built, String> {
    let work = inputs.work;
    if work.exists() {
        fs::remove_dir_all(work).map_err(|e| format!("tavrin: clearing {} failed: {e}", work.display()))?;
    }
    fs::create_dir_all(work.join("logs")).map_err(|e| format!("tavrin: creating {} failed: {e}", work.display()))?;
    let compile_flags = compile_flags(inputs);

    let mut jobs = Vec::new();
    for index in 0..inputs.description.batches.len() {
        let source = work.join(format!("batch_{}.cpp", index + 1));
        fs::write(&source, inputs.description.batch_text(index))
            .map_err(|e| format!("tavrin: writing {} failed: {e}", source.display()))?;
        jobs.push(compile_job(&format!("batch_{}", index + 1), &compile_flags, &source, work));
    }
    let generation_source = inputs.source_dir.join("src").join(&inputs.description.generation_source);
    for &generation in inputs.candidates {
        let mut flags = compile_flags.clone();
        flags.push(format!("-DTAVRIN_WIRE_GENERATION={generation}"));
        jobs.push(compile_job(&format!("generation_{generation}"), &flags, &generation_source, work));
    }

    // The metadata step needs only rustc, so it runs beside the compiles.
    let generated = thread::scope(|scope| {
        let metadata_step = scope.spawn(|| {
            let crate_metadata =
                metadata::compile_declaration_crate(&inputs.rustc.command, inputs.source_dir, &work.join("declaration_crate"));
            crate_metadata.and_then(|m| metadata::write_generated(&m, &work.join("generated")))
        });
        let compiled = run_jobs(inputs.compiler, jobs, inputs.jobs, work);
        let generated = metadata_step.join().unwrap_or_else(|_| Err("the metadata step panicked".to_owned()));
        compiled?;
        generated.map_err(|e| format!("tavrin: {e}"))
    })?;

    let metadata_object = vec![
        "-c".to_owned(),
        generated.assembly.display().to_string(),
        "-o".to_owned(),
        work.join("metadata.o").display().to_string(),
    ];
    run_jobs(inputs.compiler, vec![Job { name: "assembling the metadata".to_owned(), args: metadata_object }], 1, work)?;

    let mut links = Vec::new();
    let mut candidates = Vec::new();
    for &generation in inputs.candidates {
        let library = work.join(format!("generation-{generation}")).join(platform::LIBRARY_FILE);
        fs::create_dir_all(library.parent().expect("a folder"))
            .map_err(|e| format!("tavrin: creating {} failed: {e}", library.display()))?;
        links.push(link_job(inputs, &generated, generation, &library));
        candidates.push((generation, library));
    }
    run_jobs(inputs.compiler, links, inputs.jobs, work)?;

    let crate_file = inputs.source_dir.join(smoke_check::SMOKE_CRATE);
    let check_work = work.join("smoke-check");
    let rustc = inputs.rustc;
    match smoke_check::choose(&rustc.command, &crate_file, &candidates, &check_work) {
        Ok(generation) => {
            let kept = &candidates.iter().find(|c| c.0 == generation).expect("a candidate").1;
            let library = work.join(platform::LIBRARY_FILE);
            fs::rename(kept, &library).map_err(|e| format!("tavrin: moving {} failed: {e}", kept.display()))?;
            Ok(Built { library, metadata: generated.metadata, generation })
        }
        Err(failures) => Err(smoke_check::failed_text(
            &rustc.shown(),
            &rustc.version,
            &rustc.release,
            inputs.untested.as_deref(),
            &failures,
            &check_work,
        )),
    }
}

// The description's flags, then the user's, then the prefix maps that keep
// the source and build folders out of the objects.
fn compile_flags(inputs: &Inputs) -> Vec<String> {
    let mut flags = inputs.description.compile_flags.clone();
    flags.extend(inputs.compiler.flags.iter().cloned());
    let src = inputs.source_dir.join("src");
    flags.push(format!("-I{}", src.display()));
    flags.extend(platform::prefix_maps(inputs.source_dir, inputs.work));
    flags
}

fn compile_job(name: &str, flags: &[String], source: &Path, work: &Path) -> Job {
    let mut args = flags.to_vec();
    args.push("-c".to_owned());
    args.push(source.display().to_string());
    args.push("-o".to_owned());
    args.push(work.join(format!("{name}.o")).display().to_string());
    Job { name: format!("compiling {name}"), args }
}

// The objects in the order the CMake build links them.
fn link_job(inputs: &Inputs, generated: &Generated, generation: u32, library: &Path) -> Job {
    let mut args = inputs.description.link_flags.clone();
    args.extend(inputs.compiler.flags.iter().cloned());
    args.extend(platform::link_flags(&generated.export_list.display().to_string()));
    args.push("-o".to_owned());
    args.push(library.display().to_string());
    let work = inputs.work;
    for index in 0..inputs.description.batches.len() {
        args.push(work.join(format!("batch_{}.o", index + 1)).display().to_string());
    }
    args.push(work.join(format!("generation_{generation}.o")).display().to_string());
    args.push(work.join("metadata.o").display().to_string());
    Job { name: format!("linking generation {generation}"), args }
}

// Runs the jobs on up to `limit` at a time; the first failure is reported
// with the compiler's first error.
fn run_jobs(compiler: &Compiler, jobs: Vec<Job>, limit: usize, work: &Path) -> Result<(), String> {
    let queue = Mutex::new(jobs.into_iter().rev().collect::<Vec<Job>>());
    let failure: Mutex<Option<String>> = Mutex::new(None);
    thread::scope(|scope| {
        for _ in 0..limit.max(1) {
            scope.spawn(|| loop {
                let Some(job) = queue.lock().map(|mut q| q.pop()).unwrap_or(None) else { break };
                if let Err(message) = run_job(compiler, &job, work) {
                    let mut slot = failure.lock().unwrap_or_else(|e| e.into_inner());
                    slot.get_or_insert(message);
                    break;
                }
            });
        }
    });
    match failure.into_inner().unwrap_or_else(|e| e.into_inner()) {
        Some(message) => Err(message),
        None => Ok(()),
    }
}

fn run_job(compiler: &Compiler, job: &Job, work: &Path) -> Result<(), String> {
    let log_path = work.join("logs").join(format!("{}.log", job.name.replace(' ', "_")));
    let log = File::create(&log_path).map_err(|e| format!("tavrin: creating {} failed: {e}", log_path.display()))?;
    let errors = log.try_clone().map_err(|e| format!("tavrin: opening {} failed: {e}", log_path.display()))?;
    let status = Command::new(&compiler.command[0])
        .args(&compiler.command[1..])
        .args(&job.args)
        .stdin(Stdio::null())
        .stdout(log)
        .stderr(errors)
        .status()
        .map_err(|e| format!("tavrin: the C++ compiler `{}` ({}) could not be run: {e}", compiler.shown(), compiler.origin))?;
    if status.success() {
        return Ok(());
    }
    let output = fs::read_to_string(&log_path).unwrap_or_default();
    Err(format!(
        "tavrin: {} of the C++ library with `{}` ({}) failed ({status}); the compiler's first error:\n{}\n(all of its output: {})",
        job.name,
        compiler.shown(),
        compiler.origin,
        first_error(&output),
        log_path.display()
    ))
}

// From the first line that reports an error (`file:line: error: …`, or the
// linker's `error: …`) to the next line that starts
// another message at the left margin, at most 20 lines; else the start of
// the output.
fn first_error(output: &str) -> String {
    let lines: Vec<&str> = output.lines().collect();
    let start = lines.iter().position(|l| l.starts_with("error") || l.contains(": error")).unwrap_or(0);
    let mut end = start + 1;
    while end < lines.len() && end - start < 20 && lines[end].starts_with([' ', '|']) {
        end += 1;
    }
    lines[start.min(lines.len())..end.min(lines.len())].join("\n")
}
