// The linker that cargo resolved, for the build script's own rustc runs. The metadata step links the
// declaration crate, a procedural-macro crate and so a shared object for rustc's host: where that host
// needs a linker setting (`target.<host>.linker`, CARGO_TARGET_<HOST>_LINKER), the user has given it to
// cargo, and cargo hands it to build scripts as RUSTC_LINKER.
//
// RUSTC_LINKER is the linker of the target being built, so it is taken only when the target is the host:
// in a cross build it links for another architecture than the one rustc loads the library on.

// The rustc command, with the linker added where cargo resolved one for a target that is the host.
pub fn with_cargo_linker(
    rustc: &[String],
    target: Option<&str>,
    host: Option<&str>,
    linker: Option<&str>,
) -> Vec<String> {
    let mut command = rustc.to_vec();
    if let (Some(target), Some(host), Some(linker)) = (target, host, linker) {
        if target == host && !linker.is_empty() {
            command.push("-C".to_owned());
            command.push(crate::build_steps::text::concat(&["linker=", linker]));
        }
    }
    command
}

#[cfg(test)]
mod tests {
    use super::with_cargo_linker;

    #[test]
    fn the_linker_is_added_only_for_a_host_build() {
        let rustc = vec!["rustc".to_owned(), "+nightly".to_owned()];
        let cases: &[(Option<&str>, Option<&str>, Option<&str>, &[&str])] = &[
            // The target is the host: the linker links the declaration crate.
            (Some("aarch64-unknown-linux-gnu"), Some("aarch64-unknown-linux-gnu"), Some("aarch64-linux-gnu-gcc"),
             &["rustc", "+nightly", "-C", "linker=aarch64-linux-gnu-gcc"]),
            // A cross build: the target's linker cannot link for the host.
            (Some("aarch64-unknown-linux-gnu"), Some("x86_64-unknown-linux-gnu"), Some("aarch64-linux-gnu-gcc"),
             &["rustc", "+nightly"]),
            // No linker resolved, or an empty one: rustc's default.
            (Some("x86_64-unknown-linux-gnu"), Some("x86_64-unknown-linux-gnu"), None, &["rustc", "+nightly"]),
            (Some("x86_64-unknown-linux-gnu"), Some("x86_64-unknown-linux-gnu"), Some(""), &["rustc", "+nightly"]),
            // Run outside cargo: no target or host named.
            (None, None, Some("cc"), &["rustc", "+nightly"]),
        ];
        for (target, host, linker, want) in cases {
            assert_eq!(with_cargo_linker(&rustc, *target, *host, *linker), *want, "{target:?} {host:?} {linker:?}");
        }
    }
}
