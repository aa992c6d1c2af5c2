// Whether the rustdoc that will document the facade takes `#![feature]`: only then may its page
// show the attribute through the nightly-only attribute form of `macro_rules!`.
//
// docs.rs documents with a nightly and `--cfg docsrs`, but anyone may pass `--cfg docsrs` to a
// stable rustdoc too (in every dependent's `cargo doc`), and there `#![feature]` is E0554. The
// build script cannot see RUSTDOCFLAGS, so it tells the facade the rustdoc's channel instead.
use std::env;
use std::process::Command;

use crate::build_steps::text::print_line;

// The cfg that the facade reads, declared so that rustc expects it.
pub const CFG: &str = "tavrin_nightly_rustdoc";

// `rustdoc -vV`'s release, where cargo names a rustdoc that answers; else rustc's, which is the
// same toolchain's in every setup but one that names a rustdoc of its own.
fn is_nightly(rustc_release: &str) -> bool {
    if let Ok(rustdoc) = env::var("RUSTDOC") {
        if let Ok(output) = Command::new(rustdoc).arg("-vV").output() {
            if output.status.success() {
                let text = String::from_utf8_lossy(&output.stdout);
                for line in text.lines() {
                    if let Some(release) = line.strip_prefix("release:") {
                        return takes_features(release.trim());
                    }
                }
            }
        }
    }
    takes_features(rustc_release)
}

// A nightly's release ends in `-nightly`, a toolchain built from source in `-dev`.
fn takes_features(release: &str) -> bool {
    release.ends_with("-nightly") || release.ends_with("-dev")
}

pub fn emit(rustc_release: &str) {
    print_line(&["cargo:rerun-if-env-changed=RUSTDOC"]);
    print_line(&["cargo:rustc-check-cfg=cfg(", CFG, ")"]);
    if is_nightly(rustc_release) {
        print_line(&["cargo:rustc-cfg=", CFG]);
    }
}
