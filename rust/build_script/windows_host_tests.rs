// The Windows route's decisions, from the host's triple, CXX, PATH and the compiler's target, with
// stand-in compilers; the metadata step on the declaration crate that a real windows-gnu rustc compiled;
// and, run by tools/windows_stage.sh, the whole route linked by the cross g++.
use super::*;
use crate::build_steps::coff::Coff;
use crate::build_steps::object_format::ObjectFormat;
use crate::build_steps::platform;
use crate::build_steps::layout;
use std::fs;
use std::path::Path;

const GNU: &str = "x86_64-pc-windows-gnu";
const MSVC: &str = "x86_64-pc-windows-msvc";

fn source_dir() -> PathBuf {
    let this_file = fs::canonicalize(file!()).expect("this file, by the path it was compiled from");
    this_file.ancestors().nth(3).expect("the source folder").to_path_buf()
}

fn scratch(name: &str) -> PathBuf {
    let folder = std::env::temp_dir().join(format!("tavrin-windows-host-{}-{name}", std::process::id()));
    let _ = fs::remove_dir_all(&folder);
    fs::create_dir_all(&folder).unwrap();
    folder
}

// A stand-in compiler: reports `target` for `-dumpmachine` (fails for an empty one), and leaves a mark
// beside itself when it is run for anything else. A shell writes it: a file this process held open for
// writing would be open, too, in the children that other tests fork meanwhile, and running it would fail
// with "text file busy" until they exec.
#[cfg(unix)]
fn fake_compiler(folder: &Path, name: &str, target: &str) -> PathBuf {
    let file = folder.join(name);
    let answer = match target {
        "" => "exit 1".to_owned(),
        _ => format!("echo {target}"),
    };
    let script = format!("#!/bin/sh\ncase \"$1\" in -dumpmachine) {answer};; *) touch \"$0.ran\";; esac\n");
    let written = Command::new("sh")
        .args(["-c", "printf '%s' \"$1\" > \"$2\" && chmod 755 \"$2\"", "sh", &script])
        .arg(&file)
        .status()
        .unwrap();
    assert!(written.success(), "writing {}", file.display());
    file
}

#[test]
fn the_two_x86_64_windows_hosts_are_known_and_every_other_windows_host_refused() {
    assert_eq!(toolchain(GNU), Ok(Toolchain::Gnu));
    assert_eq!(toolchain(MSVC), Ok(Toolchain::Msvc));
    for host in ["i686-pc-windows-gnu", "i686-pc-windows-msvc", "aarch64-pc-windows-msvc", "x86_64-pc-windows-gnullvm"] {
        let message = toolchain(host).unwrap_err();
        assert!(message.starts_with(&format!("tavrin: rustc's host is `{host}`")), "{message}");
        assert!(message.contains("x86_64-pc-windows-gnu and x86_64-pc-windows-msvc"), "{message}");
        assert!(message.contains("a MinGW-w64 g++"), "{message}");
    }
}

// On either host the names follow PE: the DLL, and cargo's deps name for a proc macro (no `lib`).
#[test]
fn a_windows_host_gets_the_dll_and_cargos_deps_name_for_it() {
    for host in [GNU, MSVC] {
        let format = ObjectFormat::for_target(host);
        assert_eq!(format, ObjectFormat::Coff, "{host}");
        assert_eq!(format.library_file(), "tavrin_macros.dll");
        assert_eq!(crate::deps_copy::deps_file_name(format.library_file(), 0x0123_4567_89ab_cdef), "tavrin_macros-0123456789abcdef.dll");
    }
    // The Linux names as they have always been.
    let elf = ObjectFormat::Elf.library_file();
    assert_eq!(crate::deps_copy::deps_file_name(elf, 0x0123_4567_89ab_cdef), "libtavrin_macros-0123456789abcdef.so");
}

#[test]
fn a_word_naming_msvcs_compiler_driver_is_told_from_others() {
    let msvc = ["cl", "cl.exe", "CL.EXE", r"C:\VS\VC\Tools\MSVC\14.38\bin\Hostx64\x64\cl.exe", "/c/VS/bin/cl", "clang-cl.exe"];
    for word in msvc {
        assert!(is_msvc_driver(word), "{word}");
    }
    for word in ["g++", "g++.exe", "clang++", "x86_64-w64-mingw32-g++", r"C:\cl\g++.exe", "ccl", "cl++", "sccache"] {
        assert!(!is_msvc_driver(word), "{word}");
    }
}

// MSVC's compiler named by CXX, on either host, in each spelling: refused with what is supported, and
// never run.
#[cfg(unix)]
#[test]
fn msvcs_compiler_as_cxx_is_refused_before_it_runs() {
    let folder = scratch("cl");
    let cl = fake_compiler(&folder, "cl.exe", "x86_64-pc-windows-msvc");
    let cl = cl.display().to_string();
    let cases = [
        (GNU, "CXX", cl.clone()),
        (MSVC, "CXX", cl.clone()),
        (MSVC, "CXX_x86_64-pc-windows-msvc", "cl".to_owned()),
        (MSVC, "HOST_CXX", "sccache cl.exe".to_owned()),
        (MSVC, "CXX", r"C:\Program Files\Microsoft Visual Studio\2022\VC\bin\Hostx64\x64\CL.EXE".to_owned()),
    ];
    for (host, name, value) in cases {
        let message = compiler_command(host, Some((name.to_owned(), value.clone())), None).unwrap_err();
        assert!(message.starts_with(&format!("tavrin: {name} is `{value}`: ")), "{message}");
        let driver = value.split_whitespace().last().unwrap();
        assert!(message.contains(&format!("`{driver}` is MSVC's C++ compiler, which cannot build the library")), "{message}");
        assert!(message.contains(&format!("On Windows ({host}) it is built with a MinGW-w64 g++ for x86_64")), "{message}");
        assert!(message.contains(&format!("Set {name} to that g++")), "{message}");
    }
    let message = compiler_command(MSVC, Some(("CXX".to_owned(), "clang-cl.exe".to_owned())), None).unwrap_err();
    assert!(message.contains("`clang-cl.exe` is clang in the mode of MSVC's C++ compiler, which cannot build"), "{message}");
    assert!(!folder.join("cl.exe.ran").exists(), "cl.exe was run");
    // Any other compiler is taken as CXX names it, split on whitespace.
    let taken = compiler_command(MSVC, Some(("CXX".to_owned(), "ccache C:/mingw64/bin/g++.exe".to_owned())), None);
    assert_eq!(taken, Ok(("from CXX".to_owned(), vec!["ccache".to_owned(), "C:/mingw64/bin/g++.exe".to_owned()])));
    let _ = fs::remove_dir_all(&folder);
}

// With no CXX, the first MinGW-w64 g++ on PATH: MSYS2's own POSIX-layer g++ (in its usr/bin) is passed
// over, and with none found the error says what is supported.
#[cfg(unix)]
#[test]
fn with_no_cxx_the_first_mingw_gxx_on_path_is_taken() {
    let root = scratch("path");
    let (msys, mingw, broken) = (root.join("usr-bin"), root.join("mingw64-bin"), root.join("broken"));
    for folder in [&msys, &mingw, &broken] {
        fs::create_dir_all(folder).unwrap();
    }
    fake_compiler(&msys, "g++.exe", "x86_64-pc-msys");
    fake_compiler(&broken, "g++.exe", "");
    let prefixed = fake_compiler(&mingw, "x86_64-w64-mingw32-g++.exe", "x86_64-w64-mingw32");
    fake_compiler(&mingw, "g++.exe", "x86_64-w64-mingw32");
    let path = std::env::join_paths([&msys, &broken, &mingw]).unwrap();
    for host in [GNU, MSVC] {
        let (origin, command) = compiler_command(host, None, Some(&path)).unwrap();
        assert_eq!(origin, "found on PATH, as CXX is not set");
        assert_eq!(command, [prefixed.display().to_string()], "{host}");
    }
    let without = std::env::join_paths([&msys, &broken]).unwrap();
    for (host, path) in [(GNU, Some(without.as_os_str())), (MSVC, Some(without.as_os_str())), (MSVC, None)] {
        let message = compiler_command(host, None, path).unwrap_err();
        assert!(message.starts_with("tavrin: CXX is not set and no MinGW-w64 g++ was found on PATH"), "{message}");
        assert!(message.contains("MSVC's cl.exe cannot build it. Set CXX to that g++"), "{message}");
        assert_eq!(message.contains("MINGW64 shell"), host == GNU, "{message}");
        if path.is_some() {
            assert!(message.contains(&format!("`{}` builds for x86_64-pc-msys", msys.join("g++.exe").display())), "{message}");
            assert!(message.contains("did not report its target"), "{message}");
        }
    }
    let _ = fs::remove_dir_all(&root);
}

// CXX's compiler must build for MinGW-w64 x86_64, g++'s name for it or clang's.
#[cfg(unix)]
#[test]
fn a_compiler_for_another_target_is_refused() {
    let folder = scratch("targets");
    let cases = [
        ("x86_64-w64-mingw32", true),
        ("x86_64-w64-windows-gnu", true),
        ("i686-w64-mingw32", false),
        ("x86_64-pc-msys", false),
        ("x86_64-pc-cygwin", false),
        ("x86_64-pc-windows-msvc", false),
        ("x86_64-linux-gnu", false),
        ("", false),
    ];
    for (i, (target, taken)) in cases.into_iter().enumerate() {
        let compiler = fake_compiler(&folder, &format!("c{i}"), target).display().to_string();
        let verdict = check_target(MSVC, &[compiler.clone()], "`c` (from CXX)");
        assert_eq!(verdict.is_ok(), taken, "{target}: {verdict:?}");
        if let Err(message) = verdict {
            let said = match target {
                "" => format!("tavrin: the C++ compiler `c` (from CXX) did not report its target: `{compiler} -dumpmachine` failed"),
                _ => format!("tavrin: the C++ compiler `c` (from CXX) builds for {target}, not for x86_64-w64-mingw32"),
            };
            assert!(message.starts_with(&said), "{message}");
        }
    }
    let _ = fs::remove_dir_all(&folder);
}

// Debian's rustc 1.63 for windows-gnu, as tools/debian_rustc_windows.sh unpacks it, and the cross gcc it
// links with; or why they are not here.
fn windows_gnu_rustc() -> Result<PathBuf, String> {
    let home = std::env::var_os("HOME").ok_or("no HOME")?;
    let unpacked = PathBuf::from(home).join(".cache/tavrin/debian-rustc-windows/1.63");
    if !unpacked.join(".complete").is_file() {
        return Err(format!("no windows-gnu rustc unpacked in {} (tools/debian_rustc_windows.sh)", unpacked.display()));
    }
    if Command::new("x86_64-w64-mingw32-gcc-posix").arg("--version").output().is_err() {
        return Err("no x86_64-w64-mingw32-gcc-posix, the windows-gnu rustc's linker".to_owned());
    }
    Ok(unpacked.join("bin/rustc"))
}

// The metadata step on the declaration crate as a real windows-gnu rustc compiles it: the route reads the
// DLL's `.rustc` section, whose flags are the ones it gives its own, and the crate hash of its export, and
// writes the `.def` and the assembly from them.
#[test]
fn the_metadata_step_reads_the_declaration_dll_that_a_windows_gnu_rustc_made() {
    let rustc = match windows_gnu_rustc() {
        Ok(rustc) => rustc,
        Err(why) => {
            println!("skipped: {why}");
            return;
        }
    };
    let work = scratch("metadata");
    let format = ObjectFormat::for_target(GNU);
    let rustc = [rustc.display().to_string()];
    let crate_metadata = format.compile_declaration_crate(&rustc, &source_dir(), &work.join("crate")).unwrap();
    let dll = fs::read(work.join("crate").join(format.declaration_file())).unwrap();
    let coff = Coff::parse(&dll).unwrap();
    let section = coff.sections().iter().find(|s| s.name == platform::METADATA_SECTION).cloned().expect("a .rustc section");
    assert_eq!(section.flags, crate::build_steps::coff_files::METADATA_FLAGS, "rustc's flags of the metadata section");
    assert_eq!(coff.section(platform::METADATA_SECTION).unwrap(), Some(&crate_metadata.bytes[..]));
    assert!(crate_metadata.bytes.starts_with(b"rust\0\0\0"), "rustc's metadata header");
    let decls = platform::decls_symbol(&crate_metadata.hash);
    assert!(crate_metadata.hash.len() == 16 && coff.exported_names().unwrap().contains(&decls), "{decls}");

    let generated = format.write_generated(&crate_metadata, &work.join(layout::GENERATED_FOLDER)).unwrap();
    assert_eq!(generated.export_list.file_name().unwrap(), "exports.def");
    let def = fs::read_to_string(&generated.export_list).unwrap();
    let names: Vec<&str> = def.lines().skip(1).filter_map(|l| l.split_whitespace().next()).collect();
    assert_eq!(names, [decls.clone(), platform::metadata_symbol(&crate_metadata.hash)]);
    let assembly = fs::read_to_string(&generated.assembly).unwrap();
    assert!(assembly.contains(".section .rustc,\"dr\"\n") && assembly.contains(&format!("\n{decls}:\n")), "{assembly}");
    assert_eq!(assembly.matches("    .byte ").count(), crate_metadata.bytes.len().div_ceil(16));
    assert_eq!(fs::read(&generated.metadata).unwrap(), crate_metadata.bytes);
    let _ = fs::remove_dir_all(&work);
}

// The cross g++ of the stage, which names the MinGW-w64 g++ of the posix thread model so.
const CROSS_GXX: &str = "x86_64-w64-mingw32-g++-posix";
// The DLLs of every Windows: the kernel's and the C runtime's, as tools/windows_stage.sh lists them.
const SYSTEM_DLLS: &[&str] = &["kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll", "advapi32.dll", "ws2_32.dll", "bcrypt.dll"];

// The route's compile and link of every generation's DLL, by the cross g++ with the metadata of the
// windows-gnu rustc's declaration crate, gives DLLs of the shape rustc loads: the `.rustc` section with
// rustc's flags holding the metadata (then the assembler's padding), exactly the two exports, and only
// the system's DLLs imported. No rustc for Windows runs here to take the build-time check; the Windows
// stage (tools/windows_stage.sh) runs this test with TAVRIN_WINDOWS_ROUTE_WORK, keeping the DLLs there,
// and loads each under wine as it does the CMake build's.
#[test]
fn the_route_links_each_generations_dll_in_the_shape_rustc_loads() {
    let rustc = match windows_gnu_rustc() {
        Ok(rustc) => rustc,
        Err(why) => {
            println!("skipped: {why}");
            return;
        }
    };
    let cxx = Some(("CXX".to_owned(), CROSS_GXX.to_owned()));
    let (origin, command) = compiler_command(GNU, cxx, None).unwrap();
    let compiler = match crate::compiler::query(GNU, origin, command) {
        Ok(compiler) => compiler,
        Err(why) => {
            println!("skipped: {why}");
            return;
        }
    };
    check_target(GNU, &compiler.command, &compiler.named()).unwrap();
    let kept = std::env::var_os("TAVRIN_WINDOWS_ROUTE_WORK").map(PathBuf::from);
    let work = kept.clone().unwrap_or_else(|| scratch("route"));
    let rustc = crate::build_steps::rustc_release::Rustc::query(&[rustc.display().to_string()]).unwrap();
    let source_dir = source_dir();
    let description = crate::build_steps::description::Description::read(&source_dir).unwrap();
    let generations = crate::build_steps::description::Releases::read(&source_dir).unwrap().generations();
    let inputs = crate::library_build::Inputs {
        format: ObjectFormat::for_target(GNU),
        source_dir: &source_dir,
        work: &work,
        compiler: &compiler,
        description: &description,
        rustc: &rustc,
        candidates: &generations,
        untested: None,
        jobs: 2,
    };
    let (generated, candidates) = crate::library_build::link_candidates(&inputs).unwrap();
    let metadata = fs::read(&generated.metadata).unwrap();
    let def = fs::read_to_string(&generated.export_list).unwrap();
    let mut exports: Vec<String> = def.lines().skip(1).filter_map(|l| l.split_whitespace().next()).map(str::to_owned).collect();
    exports.sort();
    assert_eq!(candidates.iter().map(|c| c.0).collect::<Vec<u32>>(), generations);
    for (generation, dll) in &candidates {
        assert_eq!(dll, &layout::in_generation_folder(&work, *generation, "tavrin_macros.dll"));
        let bytes = fs::read(dll).unwrap();
        let coff = Coff::parse(&bytes).unwrap();
        let rustc_section = coff.sections().iter().find(|s| s.name == platform::METADATA_SECTION).cloned();
        assert_eq!(rustc_section.map(|s| s.flags), Some(crate::build_steps::coff_files::METADATA_FLAGS), "generation {generation}");
        let section = coff.section(platform::METADATA_SECTION).unwrap().unwrap();
        assert!(section.starts_with(&metadata) && section.len() - metadata.len() < 4, "generation {generation}");
        let mut names = coff.exported_names().unwrap();
        names.sort();
        assert_eq!(names, exports, "generation {generation}");
        for import in coff.imported_dlls().unwrap() {
            assert!(SYSTEM_DLLS.contains(&import.to_ascii_lowercase().as_str()), "generation {generation} imports {import}");
        }
    }
    if kept.is_none() {
        let _ = fs::remove_dir_all(&work);
    }
}

