// The tools that the C++ build needs: CMake of a recent enough version and Ninja.
use std::process::Command;

use crate::failure::Failure;

const CMAKE_MINIMUM: (u32, u32) = (3, 25);

pub fn check() -> Result<(), Failure> {
    let cmake = version_text("cmake").ok_or(Failure::MissingTools)?;
    match cmake_version(&cmake) {
        Some(version) if version >= CMAKE_MINIMUM => {}
        _ => return Err(Failure::MissingTools),
    }
    version_text("ninja").ok_or(Failure::MissingTools)?;
    Ok(())
}

// The first line of `TOOL --version`, if the tool runs and succeeds.
fn version_text(tool: &str) -> Option<String> {
    let output = Command::new(tool).arg("--version").output().ok()?;
    if !output.status.success() {
        return None;
    }
    let text = String::from_utf8_lossy(&output.stdout);
    Some(text.lines().next().unwrap_or("").to_owned())
}

// "cmake version 3.25.1" gives (3, 25).
pub fn cmake_version(first_line: &str) -> Option<(u32, u32)> {
    let number = first_line.strip_prefix("cmake version ")?;
    let mut parts = number.split('.');
    let major = parts.next()?.parse().ok()?;
    let minor = parts
        .next()?
        .trim_end_matches(|c: char| !c.is_ascii_digit())
        .parse()
        .ok()?;
    Some((major, minor))
}
