// The panic-output hook that keeps panics quiet while an invocation runs.
#pragma once

namespace tavrin {

// Installs the hook once per process, with the first invocation's
// show-panics flag; later calls (and their flags) change nothing.
void maybe_install_panic_hook(bool force_show_panics);

}  // namespace tavrin
