# Before any timing: the macro peers must give the very expansion that the
# floor crate spells out, or the comparison would be of different work.
import os
import re
import subprocess

import crate_gen


def _expanded(rustc, source, extern):
    command = [*rustc, "--edition", "2021", "--crate-type", "lib", "--crate-name", "bindings",
               "-Zunpretty=expanded", source, "--extern", f"tavrin_macros={extern}"]
    result = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, RUSTC_BOOTSTRAP="1"))
    if result.returncode != 0:
        raise SystemExit(f"expanding {source} failed:\n{result.stderr}")
    return result.stdout


def _tokens_only(text):
    # The pretty printer keeps the floor's doc comments sugared and wraps
    # lines by length: compare the token text alone.
    text = re.sub(r"^\s*/// ?(.*)$", lambda m: f'#[doc = " {m.group(1)}"]', text, flags=re.M)
    return re.sub(r"\s+", "", text)


def check_same_expansion(rustc, libraries, work):
    folder = os.path.join(work, "expansion_check")
    os.makedirs(folder, exist_ok=True)
    sources = {}
    for form in (crate_gen.FORM_ANNOTATED, crate_gen.FORM_DOCUMENTED):
        sources[form] = os.path.join(folder, f"{form}.rs")
        with open(sources[form], "w") as f:
            f.write(crate_gen.generate(300, 3, form, seed=7))
    floor = _tokens_only(_expanded(rustc, sources[crate_gen.FORM_DOCUMENTED], libraries["identity"]))
    for name in ("bare_expansion", "tavrin"):
        expanded = _tokens_only(_expanded(rustc, sources[crate_gen.FORM_ANNOTATED], libraries[name]))
        if expanded != floor:
            at = next(i for i, (a, b) in enumerate(zip(expanded + "\0", floor + "\0")) if a != b)
            raise SystemExit(f"the {name} peer's expansion differs from the floor crate's near\n"
                             f"  {expanded[max(0, at - 120):at + 60]}\nwhere the floor has\n"
                             f"  {floor[max(0, at - 120):at + 60]}")
