# The cold-build benchmark's timeline tables: each job's median start, end and duration, and where the pinned CPUs idle.
import stats

# Where each row's figures come from, as the table says it.
SOURCES = {
    "--timings": "cargo --timings unit",
    "-vv": "build script's -vv step line",
    "--timings - -vv": "script's run unit outside its steps",
    "wall - --timings": "wall time outside every unit",
    "wait4": "wait4 on cargo, as the table above",
}


def _by_label(timeline):
    """One run's jobs by label: first start, last end, summed duration (a
    label such as cargo itself runs in pieces)."""
    rows = {}
    for job in timeline["jobs"]:
        row = rows.get(job["label"])
        duration = job["end"] - job["start"]
        if row is None:
            rows[job["label"]] = {"start": job["start"], "end": job["end"], "duration": duration,
                                  "source": job["source"], "pieces": 1}
        else:
            row.update(start=min(row["start"], job["start"]), end=max(row["end"], job["end"]),
                       duration=row["duration"] + duration, pieces=row["pieces"] + 1)
    return rows


def median_run(runs):
    """The run of the median wall time (the lower of the middle two)."""
    ordered = sorted(runs, key=lambda r: r["wall"])
    return ordered[(len(ordered) - 1) // 2]


def _idle_seconds(timeline):
    kinds = {}
    for phase in timeline["idle"]:
        key = " + ".join(phase["running"])
        kinds[key] = kinds.get(key, 0.0) + (phase["end"] - phase["start"]) * phase["idle_cpus"]
    return kinds


def _when(timeline, key, most=3, shortest=0.01):
    spans = [p for p in timeline["idle"] if " + ".join(p["running"]) == key]
    shown = [f"{p['start']:.2f}-{p['end']:.2f}" for p in spans if p["end"] - p["start"] >= shortest]
    text = ", ".join(shown[:most])
    rest = len(spans) - len(shown[:most])
    return text + (f"{' ' if text else ''}+{rest} more" if rest else "")


def print_timeline(log, title, runs):
    timelines = [r["timeline"] for r in runs if "timeline" in r]
    if not timelines:
        return
    per_run = [_by_label(t) for t in timelines]
    labels = {label for rows in per_run for label in rows}
    table = []
    for label in labels:
        have = [rows[label] for rows in per_run if label in rows]
        table.append((stats.median([h["start"] for h in have]), label, have))
    table.sort()
    log(f"timeline of {title}, medians of {len(timelines)} runs (s since cargo started):")
    log(f"  {'job':<30}{'start':>7}{'end':>7}{'duration':>10}  from")
    for start, label, have in table:
        notes = [f"in {len(have)} of {len(timelines)} runs"] if len(have) < len(timelines) else []
        if stats.median([h["pieces"] for h in have]) > 1:
            notes.append(f"{stats.median([h['pieces'] for h in have]):.0f} pieces, their durations summed")
        note = f" ({'; '.join(notes)})" if notes else ""
        log(f"  {label:<30}{start:>7.2f}{stats.median([h['end'] for h in have]):>7.2f}"
            f"{stats.median([h['duration'] for h in have]):>10.3f}  {SOURCES.get(have[0]['source'], have[0]['source'])}"
            f"{note}")
    log(f"  {'whole build':<30}{'':>7}{stats.median([r['wall'] for r in runs]):>7.2f}{'':>10}  {SOURCES['wait4']}")
    for source, missing in (("--timings", "no units: was the --timings report written?"),
                            ("-vv", "no build-script steps: did its step lines change?")):
        if not any(j["source"] == source for t in timelines for j in t["jobs"]):
            log(f"  ({missing})")
    _print_idle(log, runs, timelines)


def _print_idle(log, runs, timelines):
    count = timelines[0]["cpus"]
    idle = [_idle_seconds(t) for t in timelines]
    typical = median_run([r for r in runs if "timeline" in r])["timeline"]
    typical_order = {}
    for phase in typical["idle"]:
        typical_order.setdefault(" + ".join(phase["running"]), phase["start"])
    kinds = sorted({k for kinds in idle for k in kinds}, key=lambda k: (typical_order.get(k, float("inf")), k))
    cpus = sorted({c for t in timelines for b in t["busy"] for c in b["per_cpu"]}, key=int)
    busy = {}
    for t in timelines:
        for b in t["busy"]:
            for cpu, fraction in b["per_cpu"].items():
                busy.setdefault((" + ".join(b["running"]), cpu), []).append(fraction)
    log(f"where the {count} CPUs idle: fewer jobs than CPUs run (a job counts one CPU); idle CPU-s median of the "
        f"runs; when: in the median run;")
    if cpus:
        log(f"  {', '.join('cpu' + c for c in cpus)}: how busy each CPU was meanwhile, from /proc/stat every 10 ms "
            f"(other processes on them count too)")
    header = "".join(f"{'cpu' + c:>7}" for c in cpus)
    log(f"  {'while only this runs':<44}{'idle CPU-s':>11}{header}  when")
    shown = 0.0
    for kind in kinds:
        seconds = stats.median([k.get(kind, 0.0) for k in idle])
        if seconds < 0.005:
            continue
        shown += seconds
        cells = "".join(f"{stats.median(busy[(kind, c)]):>7.0%}" if (kind, c) in busy else f"{'-':>7}"
                        for c in cpus)
        log(f"  {kind:<44}{seconds:>11.2f}{cells}  {_when(typical, kind)}")
    totals = [sum(k.values()) for k in idle]
    available = [r["wall"] * count for r in runs if "timeline" in r]
    log(f"  idle in all: median {stats.median(totals):.2f} CPU-s of {stats.median(available):.2f} "
        f"({stats.median([t / a for t, a in zip(totals, available)]):.0%}); the rows above: {shown:.2f}")
    _print_measured(log, timelines, typical, cpus)


def _print_measured(log, timelines, typical, cpus):
    """Each CPU's own idle share, and its idle spans in the median run with
    what ran meanwhile."""
    if not cpus:
        return
    shares = []
    for cpu in cpus:
        values = [t["measured"][cpu]["idle_share"] for t in timelines
                  if cpu in t.get("measured", {}) and t["measured"][cpu]["idle_share"] is not None]
        if values:
            shares.append(f"cpu{cpu} {stats.median(values):.0%}")
    log(f"  each CPU's own idle share of the build, from /proc/stat, median: {', '.join(shares)}")
    log("  in the median run, each CPU idle for 50 ms or more (mostly idle samples, joined), and what ran:")
    for cpu in cpus:
        spans = typical.get("measured", {}).get(cpu, {}).get("spans", [])
        text = ", ".join(f"{s['start']:.2f}-{s['end']:.2f} ({' + '.join(s['running'])})" for s in spans)
        log(f"    cpu{cpu}: {text or 'never'}")


def print_idle_totals(log, peers_runs):
    """One line per peer: how much of its two CPUs' time its build left idle."""
    parts = []
    for title, runs in peers_runs:
        timed = [r for r in runs if "timeline" in r]
        if not timed:
            continue
        totals = [sum(_idle_seconds(r["timeline"]).values()) for r in timed]
        shares = [t / (r["wall"] * r["timeline"]["cpus"]) for t, r in zip(totals, timed)]
        parts.append(f"{title} {stats.median(totals):.2f} CPU-s ({stats.median(shares):.0%})")
    if parts:
        log("idle CPU time per build, median (counted as above): " + "; ".join(parts))
