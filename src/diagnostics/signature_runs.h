// The parts of a signature that are read as runs of top-level trees, never
// entered: the generic parameters, the return type and the where clause.
// rustc has parsed the item before the attribute runs, so only where each
// run ends matters; a malformed part is rustc's to report.
#pragma once

#include "syntax/cursor.h"

namespace tavrin::diagnostics {

// Optional: at a `<`, steps past its matching `>` (or to the end of the
// level); elsewhere does nothing.
void skip_generic_params(syntax::Cursor& c);

enum class RunEnd { AtWhereOrBody, AtBody };

// From the first tree of a return type (`AtWhereOrBody`) or of a where
// clause's predicates (`AtBody`), steps to where the run ends, outside
// angle brackets: a `;`, the keyword `where` (a return type only), a brace
// group that is not a macro call's (`m! { ... }` in type position), an
// invisible group that stands last (a `$b:block` body), or the end. The
// body step then finds the body there, or reports what stands instead.
void skip_signature_run(syntax::Cursor& c, RunEnd end);

}  // namespace tavrin::diagnostics
