// Compiles and links the library with the C++ compiler alone: the batches in parallel, the metadata step
// beside them, then one shared object for each candidate generation, proved by the smoke check.
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::sync::Mutex;
use std::thread;
use std::time::Instant;

use crate::build_steps::description::Description;
use crate::build_steps::metadata::{self, Generated};
use crate::build_steps::platform::ObjectFormat;
use crate::build_steps::rustc_release::Rustc;
use crate::build_steps::tool_output::{self, command_text, io_failure};
use crate::build_steps::{layout, platform, smoke_check};
use crate::causes;
use crate::compiler::Compiler;

pub struct Inputs<'a> {
    // The object format of rustc's host, which loads the library.
    pub format: ObjectFormat,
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
// its arguments after the compiler command, and the file it must write.
struct Job {
    name: String,
    args: Vec<String>,
    output: PathBuf,
}

// Compiles and links the library of each candidate generation, not yet checked: the generated files of
// the metadata step, and each generation's library.
pub fn link_candidates(inputs: &Inputs) -> Result<(Generated, Vec<(u32, PathBuf)>), String> {
    let work = inputs.work;
    if work.exists() {
        fs::remove_dir_all(work).map_err(|e| format!("tavrin: {}", io_failure("clearing", work, &e)))?;
    }
    fs::create_dir_all(work.join("logs")).map_err(|e| format!("tavrin: {}", io_failure("creating", work, &e)))?;
    let compile_flags = compile_flags(inputs);

    let mut jobs = Vec::new();
    for index in 0..inputs.description.batches.len() {
        let source = work.join(format!("batch_{}.cpp", index + 1));
        fs::write(&source, inputs.description.batch_text(index))
            .map_err(|e| format!("tavrin: {}", io_failure("writing", &source, &e)))?;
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
            let started = Instant::now();
            let crate_work = work.join("declaration_crate");
            let crate_metadata =
                metadata::compile_declaration_crate_for(inputs.format, &inputs.rustc.command, inputs.source_dir, &crate_work)?;
            let millis = started.elapsed().as_millis();
            println!("tavrin: the metadata step in {millis} ms: {}", command_text(&crate_metadata.command));
            metadata::write_generated_for(inputs.format, &crate_metadata, &work.join(layout::GENERATED_FOLDER))
        });
        let compiled = run_jobs(inputs.compiler, jobs, inputs.jobs, work);
        let generated = metadata_step.join().unwrap_or_else(|_| Err("the metadata step panicked".to_owned()));
        compiled?;
        generated.map_err(|e| format!("tavrin: {e}"))
    })?;

    let metadata_object = work.join("metadata.o");
    let args = vec![
        "-c".to_owned(),
        generated.assembly.display().to_string(),
        "-o".to_owned(),
        metadata_object.display().to_string(),
    ];
    let assembly = Job { name: "assembling the metadata".to_owned(), args, output: metadata_object };
    run_jobs(inputs.compiler, vec![assembly], 1, work)?;

    let mut links = Vec::new();
    let mut candidates = Vec::new();
    for &generation in inputs.candidates {
        let library = layout::in_generation_folder(work, generation, inputs.format.library_file());
        fs::create_dir_all(library.parent().expect("a folder"))
            .map_err(|e| format!("tavrin: {}", io_failure("creating", &library, &e)))?;
        links.push(link_job(inputs, &generated, generation, &library));
        candidates.push((generation, library));
    }
    run_jobs(inputs.compiler, links, inputs.jobs, work)?;

    Ok((generated, candidates))
}

// The candidates linked, then the build-time check keeps the first that passes.
pub fn build(inputs: &Inputs) -> Result<Built, String> {
    let (generated, candidates) = link_candidates(inputs)?;
    let work = inputs.work;
    let crate_file = inputs.source_dir.join(layout::SMOKE_CRATE);
    let check_work = work.join("smoke-check");
    let rustc = inputs.rustc;
    let started = Instant::now();
    match smoke_check::choose(&rustc.command, &crate_file, &candidates, &check_work) {
        Ok(generation) => {
            println!(
                "tavrin: the build-time check in {} ms with `{}` ({}): wire generation {generation} passed",
                started.elapsed().as_millis(),
                command_text(&rustc.command),
                rustc.version
            );
            let kept = &candidates.iter().find(|c| c.0 == generation).expect("a candidate").1;
            let library = work.join(inputs.format.library_file());
            fs::rename(kept, &library).map_err(|e| format!("tavrin: {}", io_failure("moving", kept, &e)))?;
            Ok(Built { library, metadata: generated.metadata, generation })
        }
        Err(failures) => {
            let mut message = String::from("tavrin: ");
            message.push_str(&smoke_check::failed_text(
                &rustc.shown(),
                &rustc.version,
                &rustc.release,
                inputs.untested.as_deref(),
                &failures,
                &check_work,
            ));
            if let Some(cause) = causes::of_failed_check(inputs.compiler) {
                message.push_str("\nThe cause: ");
                message.push_str(&cause);
                message.push('.');
            }
            Err(message)
        }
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
    let output = work.join(format!("{name}.o"));
    let mut args = flags.to_vec();
    args.push("-c".to_owned());
    args.push(source.display().to_string());
    args.push("-o".to_owned());
    args.push(output.display().to_string());
    Job { name: format!("compiling {name}"), args, output }
}

// The objects in the order the CMake build links them.
fn link_job(inputs: &Inputs, generated: &Generated, generation: u32, library: &Path) -> Job {
    let mut args = inputs.description.link_flags.clone();
    args.extend(inputs.compiler.flags.iter().cloned());
    args.extend(inputs.format.link_flags(&generated.export_list.display().to_string()));
    args.push("-o".to_owned());
    args.push(library.display().to_string());
    let work = inputs.work;
    for index in 0..inputs.description.batches.len() {
        args.push(work.join(format!("batch_{}.o", index + 1)).display().to_string());
    }
    args.push(work.join(format!("generation_{generation}.o")).display().to_string());
    args.push(work.join("metadata.o").display().to_string());
    Job { name: format!("linking generation {generation}"), args, output: library.to_path_buf() }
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

// Runs one job with its output kept in memory, then written to its log: a
// log that cannot be written (a full disk) takes nothing from the message.
fn run_job(compiler: &Compiler, job: &Job, work: &Path) -> Result<(), String> {
    let log_path = work.join("logs").join(format!("{}.log", job.name.replace(' ', "_")));
    let mut words = compiler.command.clone();
    words.extend(job.args.iter().cloned());
    let command = command_text(&words);
    let started = Instant::now();
    let run = Command::new(&words[0]).args(&words[1..]).stdin(Stdio::null()).output().map_err(|e| {
        format!("tavrin: {} of the C++ library: the C++ compiler {} could not be run: {e}", job.name, compiler.named())
    })?;
    println!("tavrin: {} in {} ms: {command}", job.name, started.elapsed().as_millis());
    let mut output = run.stdout;
    output.extend_from_slice(&run.stderr);
    let logged = fs::write(&log_path, &output);
    if run.status.success() && job.output.is_file() {
        return Ok(());
    }
    let output = String::from_utf8_lossy(&output);
    let mut message = if run.status.success() {
        // case: tests/cargo/run_cargo_tests.py "a compiler that writes nothing"
        format!(
            "tavrin: {} of the C++ library with {} exited successfully but wrote no {}: \
             it did not act as a C++ compiler (its `--version` said: {}). \
             Set CXX to a C++ compiler such as g++ or clang++.",
            job.name,
            compiler.named(),
            job.output.display(),
            compiler.version_line()
        )
    } else {
        format!(
            "tavrin: {} of the C++ library with {} failed ({}); the compiler's first error:\n{}",
            job.name,
            compiler.named(),
            run.status,
            tool_output::first_lines(&output)
        )
    };
    if let Some(cause) = causes::of_compiler_run(compiler, &output, work) {
        message.push_str("\nThe cause: ");
        message.push_str(&cause);
        message.push('.');
    }
    message.push_str("\nThe command, as run: ");
    message.push_str(&command);
    match logged {
        Ok(()) => message.push_str(&format!("\n(all of its output: {})", log_path.display())),
        Err(e) => {
            message.push_str("\n(its output could not be kept: ");
            message.push_str(&io_failure("writing", &log_path, &e));
            message.push(')');
        }
    }
    Err(message)
}
