# One cold build laid out in time: cargo's units from its --timings report, the build script's steps from its -vv lines, and where the pinned CPUs idle.
"""The clock of a timeline is seconds since the benchmark started cargo.

- cargo's units (the build script's compile and run, the facade crate, the
  user's crate, syn's crates) come from the `UNIT_DATA` table of the
  `cargo build --timings` HTML report: a start and a duration each, rounded
  by cargo to 0.01 s, on cargo's own clock. That clock is moved onto ours by
  the `Running` line that cargo prints (under -v) as it starts its first unit.
- the build script's steps come from its own lines, which cargo relays as they
  come under -vv: "tavrin: <step> in <N> ms[: ...]", printed as the step ends.
  A step ends when its line arrives and started its duration before.
- where the CPUs idle is read twice: from how many of those jobs run at once
  (at most one CPU each), and from the CPUs' own busy time in /proc/stat."""
import dataclasses
import json
import re

# The build script's step line: its name, then its duration.
_STEP = re.compile(r"\btavrin: (?P<what>[^:]+?) in (?P<amount>\d+(?:\.\d+)?) ?(?P<unit>ms|s)\b")
_RUNNING = re.compile(r"^\s*Running `")
_UNIT_TABLE = "UNIT_DATA = "
_BATCH = re.compile(r"batch[_ ]?(\d+)")
_GENERATION = re.compile(r"generation[_ ]?(\d+)")

# What runs when no unit does: cargo itself (its start, the lock file, the
# report at the end). It counts only where nothing else runs.
CARGO_ITSELF = "cargo itself"
# The part of the build script's run outside its steps: rustc -vV, the C++
# compiler's --version, the cache key, writing the batch sources.
SCRIPT_OWN = "build script's own work"


@dataclasses.dataclass
class Job:
    label: str
    start: float
    end: float
    source: str  # "--timings" or "-vv"

    @property
    def duration(self):
        return self.end - self.start


def unit_table(html):
    """cargo's units from the text of a --timings report, or [] when the
    report carries no unit table."""
    at = html.find(_UNIT_TABLE)
    if at < 0:
        return []
    try:
        units, _ = json.JSONDecoder().raw_decode(html, at + len(_UNIT_TABLE))
    except ValueError:
        return []
    return [u for u in units if isinstance(u, dict) and "start" in u and "duration" in u]


def unit_label(unit, package):
    """What a unit is to the reader: the package's build-script compile and
    run, its facade crate, the user's crate, or any other crate by name."""
    name, target = unit.get("name", ""), unit.get("target", "").strip()
    if name == package:
        if "build-script" in target or "build script" in target:
            return "build-script run" if "run" in target else "build-script compile"
        return "facade crate" if target in ("", "lib") else f"{name} {target}"
    if name.startswith("user_"):
        return "user crate"
    return f"{name} {target}".strip()


def step_label(what):
    """A step line's name, read loosely so that a reworded line still lands
    on its row."""
    text = what.lower()
    batch = _BATCH.search(text)
    if batch:
        return f"batch {batch.group(1)}"
    if "link" in text:
        generation = _GENERATION.search(text)
        return f"link (generation {generation.group(1)})" if generation else "link"
    if "assembl" in text:
        return "metadata assembly"
    if "metadata" in text:
        return "metadata step"
    if "check" in text:
        return "load check"
    if "generation" in text:
        generation = _GENERATION.search(text)
        return f"generation object ({generation.group(1)})" if generation else "generation object"
    return what.strip()


def steps(lines):
    """The build script's steps from (arrival time, line) pairs."""
    found = []
    for arrival, line in lines:
        match = _STEP.search(line)
        if not match:
            continue
        seconds = float(match.group("amount")) / (1000.0 if match.group("unit") == "ms" else 1.0)
        found.append(Job(step_label(match.group("what")), arrival - seconds, arrival, "-vv"))
    return found


def units(lines, html, package):
    """cargo's units on the benchmark's clock: the first `Running` line
    arrived when the earliest unit started."""
    table = unit_table(html)
    first_running = next((t for t, line in lines if _RUNNING.match(line)), None)
    if not table or first_running is None:
        return []
    offset = first_running - min(float(u["start"]) for u in table)
    return [Job(unit_label(u, package), float(u["start"]) + offset,
                float(u["start"]) + float(u["duration"]) + offset, "--timings") for u in table]


def jobs(lines, html, package, wall):
    """Every job of one build: the units, the build-script run replaced by
    its steps and the script's own work between them, and cargo itself
    wherever nothing else runs."""
    all_units = units(lines, html, package)
    found = [j for j in all_units if j.label != "build-script run"]
    run = next((j for j in all_units if j.label == "build-script run"), None)
    script_steps = steps(lines)
    if run is not None:
        # A step line arrives a moment after the step ends; keep the steps
        # inside their run.
        script_steps = [Job(s.label, max(s.start, run.start), min(s.end, run.end), s.source)
                        for s in script_steps]
        found += script_steps
        found += [Job(SCRIPT_OWN, a, b, "--timings - -vv") for a, b in _uncovered(run.start, run.end, script_steps)]
    found += [Job(CARGO_ITSELF, a, b, "wall - --timings") for a, b in _uncovered(0.0, wall, found)]
    return sorted(found, key=lambda j: (j.start, j.end))


def _uncovered(start, end, covering):
    """The parts of [start, end] that no job of `covering` spans."""
    parts, at = [], start
    for job in sorted(covering, key=lambda j: j.start):
        if job.start > at:
            parts.append((at, min(job.start, end)))
        at = max(at, job.end)
        if at >= end:
            break
    if at < end:
        parts.append((at, end))
    return [(a, b) for a, b in parts if b - a > 1e-9]


def segments(all_jobs):
    """The build cut where any job starts or ends: (start, end, labels of the
    jobs running), cargo itself left out wherever something else runs."""
    edges = sorted({t for j in all_jobs for t in (j.start, j.end)})
    cut = []
    for a, b in zip(edges, edges[1:]):
        running = sorted(j.label for j in all_jobs if j.start < b - 1e-9 and j.end > a + 1e-9)
        if len(running) > 1 and CARGO_ITSELF in running:
            running.remove(CARGO_ITSELF)
        if running:
            cut.append((a, b, tuple(running)))
    return cut


def idle_phases(all_jobs, cpus):
    """Where fewer jobs run than there are CPUs: (start, end, idle CPUs,
    labels running), neighbouring segments of the same jobs merged. Each job
    counts as one CPU busy (a rustc's code generation may take a second
    one: the CPUs' own figures tell)."""
    phases = []
    for a, b, running in segments(all_jobs):
        idle = cpus - len(running)
        if idle <= 0:
            continue
        if phases and phases[-1][3] == running and abs(phases[-1][1] - a) < 1e-9:
            phases[-1] = (phases[-1][0], b, idle, running)
        else:
            phases.append((a, b, idle, running))
    return phases


def idle_by_phase(all_jobs, cpus):
    """CPU-seconds idle by what runs meanwhile: {labels running: seconds}."""
    totals = {}
    for a, b, idle, running in idle_phases(all_jobs, cpus):
        totals[running] = totals.get(running, 0.0) + (b - a) * idle
    return totals


def ticks_between(samples, cpu, start, end):
    """CPU `cpu`'s busy, total (and stolen) ticks over [start, end], from the
    cumulative (time, {cpu: (busy, total, ...)}) samples, read linearly
    between samples; None outside them."""
    if not samples or end <= start or start < samples[0][0] or end > samples[-1][0]:
        return None

    def at(t):
        for (t0, c0), (t1, c1) in zip(samples, samples[1:]):
            if t0 <= t <= t1:
                w = 0.0 if t1 == t0 else (t - t0) / (t1 - t0)
                return [a + w * (b - a) for a, b in zip(c0[cpu], c1[cpu])]
        return list(samples[-1][1][cpu])

    return tuple(b - a for a, b in zip(at(start), at(end)))


def busy_by_phase(phases, samples, cpus):
    """Each CPU's busy fraction over the phases of each kind:
    {labels running: {cpu: fraction}}; a CPU without samples is left out."""
    sums = {}
    for a, b, _, running in phases:
        for cpu in cpus:
            ticks = ticks_between(samples, cpu, a, b)
            if ticks is None:
                continue
            kind = sums.setdefault(running, {}).setdefault(cpu, [0.0, 0.0])
            kind[0] += ticks[0]
            kind[1] += ticks[1]
    return {running: {cpu: busy / total for cpu, (busy, total) in per_cpu.items() if total > 0}
            for running, per_cpu in sums.items()}


def idle_spans(samples, cpu, shortest=0.05):
    """The spans in which CPU `cpu` was idle by its own count: neighbouring
    samples less than half busy, joined, and kept from `shortest` seconds
    on. A sample without ticks takes the state of the one before."""
    spans, idle = [], False
    for (t0, c0), (t1, c1) in zip(samples, samples[1:]):
        busy, total = c1[cpu][0] - c0[cpu][0], c1[cpu][1] - c0[cpu][1]
        if total > 0:
            idle = busy / total < 0.5
        if idle and spans and abs(spans[-1][1] - t0) < 1e-9:
            spans[-1][1] = t1
        elif idle:
            spans.append([t0, t1])
    return [(a, b) for a, b in spans if b - a >= shortest]


def running_over(all_jobs, start, end):
    """The jobs that run over more than half of [start, end], in order of start."""
    half = (end - start) / 2
    return [j.label for j in sorted(all_jobs, key=lambda j: j.start)
            if min(j.end, end) - max(j.start, start) > half and j.label != CARGO_ITSELF] or [CARGO_ITSELF]
