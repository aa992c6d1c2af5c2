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
#[cfg(test)]
use crate::build_steps::object_format::ObjectFormat;
use crate::build_steps::rustc_release::Rustc;
use crate::build_steps::text::{concat, print_line, push_all, replaced};
use crate::build_steps::tool_output::{self, command_text, io_failure};
use crate::build_steps::{layout, platform, smoke_check};
use crate::causes;
use crate::compiler::Compiler;

pub struct Inputs<'a> {
    // The object format of rustc's host, which loads the library: the build script's own host, whose
    // names are the platform's constants; the tests build the Windows route on Linux too.
    #[cfg(test)]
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

// The steps that differ by object format: the host's own, or in the tests the format they name.
impl Inputs<'_> {
    #[cfg(not(test))]
    fn library_file(&self) -> &'static str {
        platform::LIBRARY_FILE
    }
    #[cfg(test)]
    fn library_file(&self) -> &'static str {
        self.format.library_file()
    }

    #[cfg(not(test))]
    fn link_flags(&self, export_list_path: &str) -> Vec<String> {
        platform::link_flags(export_list_path)
    }
    #[cfg(test)]
    fn link_flags(&self, export_list_path: &str) -> Vec<String> {
        self.format.link_flags(export_list_path)
    }

    #[cfg(not(test))]
    fn compile_declaration_crate(&self, work: &Path) -> Result<metadata::Metadata, String> {
        metadata::compile_declaration_crate(&self.rustc.command, self.source_dir, work)
    }
    #[cfg(test)]
    fn compile_declaration_crate(&self, work: &Path) -> Result<metadata::Metadata, String> {
        self.format.compile_declaration_crate(&self.rustc.command, self.source_dir, work)
    }

    #[cfg(not(test))]
    fn write_generated(&self, crate_metadata: &metadata::Metadata, out: &Path) -> Result<Generated, String> {
        metadata::write_generated(crate_metadata, out)
    }
    #[cfg(test)]
    fn write_generated(&self, crate_metadata: &metadata::Metadata, out: &Path) -> Result<Generated, String> {
        self.format.write_generated(crate_metadata, out)
    }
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

// What a worker takes from the queue: a compiler run, or the metadata step, which needs only rustc and
// so runs beside the batches' compiles. The worker of the metadata step then assembles what it
// generated and runs the small compiles it holds (the generations' objects): all of them done while
// the batches compile, none left for after them.
enum Task {
    Compile(Job),
    Metadata(Vec<Job>),
}

// Compiles and links the library of each candidate generation, not yet checked: the generated files of
// the metadata step, and each generation's library.
pub fn link_candidates(inputs: &Inputs) -> Result<(Generated, Vec<(u32, PathBuf)>), String> {
    let work = inputs.work;
    if work.exists() {
        if let Err(e) = fs::remove_dir_all(work) {
            return Err(failed(io_failure("clearing", work, &e)));
        }
    }
    if let Err(e) = fs::create_dir_all(work.join("logs")) {
        return Err(failed(io_failure("creating", work, &e)));
    }
    let compile_flags = compile_flags(inputs);

    // The batches, after the metadata step, which a worker of its own takes at once.
    let mut batches = Vec::new();
    for index in 0..inputs.description.batches.len() {
        let name = concat(&["batch_", &(index + 1).to_string()]);
        let source = work.join(concat(&[&name, ".cpp"]));
        if let Err(e) = fs::write(&source, inputs.description.batch_text(index)) {
            return Err(failed(io_failure("writing", &source, &e)));
        }
        batches.push(Task::Compile(compile_job(&name, &compile_flags, &source, work)));
    }
    let generation_source = inputs.source_dir.join("src").join(&inputs.description.generation_source);
    let mut generations = Vec::new();
    for &generation in inputs.candidates {
        let mut flags = compile_flags.clone();
        let generation = generation.to_string();
        flags.push(concat(&["-DTAVRIN_WIRE_GENERATION=", &generation]));
        generations.push(compile_job(&concat(&["generation_", &generation]), &flags, &generation_source, work));
    }
    let mut tasks = vec![Task::Metadata(generations)];
    tasks.append(&mut batches);
    let generated = run_tasks(inputs, tasks, inputs.jobs + 1)?;
    let Some(generated) = generated else { return Err(failed("the metadata step did not run".to_owned())) };

    let mut links = Vec::new();
    let mut candidates = Vec::new();
    for &generation in inputs.candidates {
        let library = layout::in_generation_folder(work, generation, inputs.library_file());
        if let Some(folder) = library.parent() {
            if let Err(e) = fs::create_dir_all(folder) {
                return Err(failed(io_failure("creating", &library, &e)));
            }
        }
        links.push(Task::Compile(link_job(inputs, &generated, generation, &library)));
        candidates.push((generation, library));
    }
    run_tasks(inputs, links, inputs.jobs)?;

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
            print_line(&[
                "tavrin: the build-time check in ",
                &started.elapsed().as_millis().to_string(),
                " ms with `",
                &command_text(&rustc.command),
                "` (",
                &rustc.version,
                "): wire generation ",
                &generation.to_string(),
                " passed",
            ]);
            let mut kept = &candidates[0].1;
            for candidate in &candidates {
                if candidate.0 == generation {
                    kept = &candidate.1;
                }
            }
            let library = work.join(inputs.library_file());
            if let Err(e) = fs::rename(kept, &library) {
                return Err(failed(io_failure("moving", kept, &e)));
            }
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
                push_all(&mut message, &["\nThe cause: ", &cause, "."]);
            }
            Err(message)
        }
    }
}

fn failed(message: String) -> String {
    concat(&["tavrin: ", &message])
}

// The description's flags, then the user's, then the prefix maps that keep
// the source and build folders out of the objects.
fn compile_flags(inputs: &Inputs) -> Vec<String> {
    let mut flags = inputs.description.compile_flags.clone();
    flags.extend_from_slice(&inputs.compiler.flags);
    let src = inputs.source_dir.join("src");
    flags.push(concat(&["-I", &src.display().to_string()]));
    flags.extend_from_slice(&platform::prefix_maps(inputs.source_dir, inputs.work));
    flags
}

fn compile_job(name: &str, flags: &[String], source: &Path, work: &Path) -> Job {
    let output = work.join(concat(&[name, ".o"]));
    let mut args = flags.to_vec();
    args.push("-c".to_owned());
    args.push(source.display().to_string());
    args.push("-o".to_owned());
    args.push(output.display().to_string());
    Job { name: concat(&["compiling ", name]), args, output }
}

// The metadata's assembly, compiled to the object that the link takes last.
fn assembly_job(generated: &Generated, work: &Path) -> Job {
    let metadata_object = work.join("metadata.o");
    let args = vec![
        "-c".to_owned(),
        generated.assembly.display().to_string(),
        "-o".to_owned(),
        metadata_object.display().to_string(),
    ];
    Job { name: "assembling the metadata".to_owned(), args, output: metadata_object }
}

// The objects in the order the CMake build links them.
fn link_job(inputs: &Inputs, generated: &Generated, generation: u32, library: &Path) -> Job {
    let mut args = inputs.description.link_flags.clone();
    args.extend_from_slice(&inputs.compiler.flags);
    args.extend_from_slice(&inputs.link_flags(&generated.export_list.display().to_string()));
    args.push("-o".to_owned());
    args.push(library.display().to_string());
    let work = inputs.work;
    for index in 0..inputs.description.batches.len() {
        args.push(work.join(concat(&["batch_", &(index + 1).to_string(), ".o"])).display().to_string());
    }
    let generation = generation.to_string();
    args.push(work.join(concat(&["generation_", &generation, ".o"])).display().to_string());
    args.push(work.join("metadata.o").display().to_string());
    Job { name: concat(&["linking generation ", &generation]), args, output: library.to_path_buf() }
}

// What the workers share: the tasks not yet taken, the first failure of a compiler run and the metadata
// step's, and what the metadata step made.
struct Queue {
    tasks: Vec<Option<Task>>,
    next: usize,
    failure: Option<String>,
    metadata_failure: Option<String>,
    generated: Option<Generated>,
}

// Runs the tasks on up to `limit` workers at a time; the first failure is reported, a compiler's with
// its first error, before the metadata step's. Returns what the metadata step generated, where it was
// among the tasks. The worker that runs the metadata step takes no other task after it: the compiles
// it holds are all it runs.
fn run_tasks(inputs: &Inputs, tasks: Vec<Task>, limit: usize) -> Result<Option<Generated>, String> {
    let mut queued = Vec::with_capacity(tasks.len());
    for task in tasks {
        queued.push(Some(task));
    }
    let queue = Mutex::new(Queue { tasks: queued, next: 0, failure: None, metadata_failure: None, generated: None });
    thread::scope(|scope| {
        for _ in 0..limit.max(1) {
            scope.spawn(|| work_through(inputs, &queue));
        }
    });
    let queue = match queue.into_inner() {
        Ok(queue) => queue,
        Err(poisoned) => poisoned.into_inner(),
    };
    if let Some(message) = queue.failure {
        return Err(message);
    }
    match queue.metadata_failure {
        Some(message) => Err(message),
        None => Ok(queue.generated),
    }
}

fn work_through(inputs: &Inputs, queue: &Mutex<Queue>) {
    loop {
        let task = match queue.lock() {
            Ok(mut queue) => queue.take(),
            Err(_) => None,
        };
        let job = match task {
            None => return,
            Some(Task::Compile(job)) => job,
            Some(Task::Metadata(small_jobs)) => {
                let generated = match metadata_step(inputs) {
                    Ok(generated) => generated,
                    Err(message) => {
                        lock(queue).metadata_failure = Some(message);
                        return;
                    }
                };
                let mut jobs = vec![assembly_job(&generated, inputs.work)];
                jobs.extend(small_jobs);
                lock(queue).generated = Some(generated);
                for job in &jobs {
                    if let Err(message) = run_job(inputs.compiler, job, inputs.work) {
                        let mut queue = lock(queue);
                        if queue.failure.is_none() {
                            queue.failure = Some(message);
                        }
                        return;
                    }
                }
                return;
            }
        };
        if let Err(message) = run_job(inputs.compiler, &job, inputs.work) {
            let mut queue = lock(queue);
            if queue.failure.is_none() {
                queue.failure = Some(message);
            }
            return;
        }
    }
}

impl Queue {
    // The next task, in the order given.
    fn take(&mut self) -> Option<Task> {
        if self.next == self.tasks.len() {
            return None;
        }
        self.next += 1;
        self.tasks[self.next - 1].take()
    }
}

fn lock(queue: &Mutex<Queue>) -> std::sync::MutexGuard<'_, Queue> {
    match queue.lock() {
        Ok(queue) => queue,
        Err(poisoned) => poisoned.into_inner(),
    }
}

fn metadata_step(inputs: &Inputs) -> Result<Generated, String> {
    let started = Instant::now();
    let crate_work = inputs.work.join("declaration_crate");
    let crate_metadata = match inputs.compile_declaration_crate(&crate_work) {
        Ok(crate_metadata) => crate_metadata,
        Err(e) => return Err(failed(e)),
    };
    let millis = started.elapsed().as_millis().to_string();
    print_line(&["tavrin: the metadata step in ", &millis, " ms: ", &command_text(&crate_metadata.command)]);
    match inputs.write_generated(&crate_metadata, &inputs.work.join(layout::GENERATED_FOLDER)) {
        Ok(generated) => Ok(generated),
        Err(e) => Err(failed(e)),
    }
}

// Runs one job with its output kept in memory, then written to its log: a
// log that cannot be written (a full disk) takes nothing from the message.
fn run_job(compiler: &Compiler, job: &Job, work: &Path) -> Result<(), String> {
    let log_path = work.join("logs").join(concat(&[&replaced(&job.name, ' ', "_"), ".log"]));
    let mut words = compiler.command.clone();
    words.extend_from_slice(&job.args);
    let command = command_text(&words);
    let started = Instant::now();
    let run = match Command::new(&words[0]).args(&words[1..]).stdin(Stdio::null()).output() {
        Ok(run) => run,
        Err(e) => {
            return Err(concat(&[
                "tavrin: ",
                &job.name,
                " of the C++ library: the C++ compiler ",
                &compiler.named(),
                " could not be run: ",
                &e.to_string(),
            ]))
        }
    };
    print_line(&["tavrin: ", &job.name, " in ", &started.elapsed().as_millis().to_string(), " ms: ", &command]);
    let mut output = run.stdout;
    output.extend_from_slice(&run.stderr);
    let logged = fs::write(&log_path, &output);
    if run.status.success() && job.output.is_file() {
        return Ok(());
    }
    let output = String::from_utf8_lossy(&output);
    let mut message = if run.status.success() {
        // case: tests/cargo/run_cargo_tests.py "a compiler that writes nothing"
        concat(&[
            "tavrin: ",
            &job.name,
            " of the C++ library with ",
            &compiler.named(),
            " exited successfully but wrote no ",
            &job.output.display().to_string(),
            ": it did not act as a C++ compiler (its `--version` said: ",
            compiler.version_line(),
            "). Set CXX to a C++ compiler such as g++ or clang++.",
        ])
    } else {
        concat(&[
            "tavrin: ",
            &job.name,
            " of the C++ library with ",
            &compiler.named(),
            " failed (",
            &run.status.to_string(),
            "); the compiler's first error:\n",
            &tool_output::first_lines(&output),
        ])
    };
    if let Some(cause) = causes::of_compiler_run(compiler, &output, work) {
        push_all(&mut message, &["\nThe cause: ", &cause, "."]);
    }
    push_all(&mut message, &["\nThe command, as run: ", &command]);
    match logged {
        Ok(()) => push_all(&mut message, &["\n(all of its output: ", &log_path.display().to_string(), ")"]),
        Err(e) => push_all(&mut message, &["\n(its output could not be kept: ", &io_failure("writing", &log_path, &e), ")"]),
    }
    Err(message)
}
