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
    """The spans of one kind of phase in a run: the first few of 10 ms or
    more, and how many others there were."""
    spans = [p for p in timeline["idle"] if " + ".join(p["running"]) == key]
    shown = [f"{p['start']:.2f}-{p['end']:.2f}" for p in spans if p["end"] - p["start"] >= shortest][:most]
    rest = len(spans) - len(shown)
    if not spans:
        return "not in the median run"
    return ", ".join(shown + ([f"+{rest} {'more' if shown else 'under 10 ms'}"] if rest else []))


def _grouped(spans):
    """A CPU's idle spans, those in a row under the same jobs joined:
    (first start, last end, idle seconds, jobs)."""
    groups = []
    for span in spans:
        running = " + ".join(span["running"])
        if groups and groups[-1][3] == running:
            first, _, idle, _ = groups[-1]
            groups[-1] = (first, span["end"], idle + span["end"] - span["start"], running)
        else:
            groups.append((span["start"], span["end"], span["end"] - span["start"], running))
    return groups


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
    # Which CPU the scheduler leaves idle changes from run to run, so each phase's CPUs are ranked
    # by how busy they were before the medians are taken.
    ranked = {}
    for t in timelines:
        for b in t["busy"]:
            for rank, fraction in enumerate(sorted(b["per_cpu"].values(), reverse=True)):
                ranked.setdefault((" + ".join(b["running"]), rank), []).append(fraction)
    log(f"where the {count} CPUs idle: fewer jobs run than there are CPUs (a job counts one CPU); idle CPU-s: "
        f"the median of the runs; when: in the run of the median wall time;")
    if cpus:
        log(f"  busy: each CPU's busy share meanwhile, from /proc/stat every 10 ms, the busiest first "
            f"(other processes on cpu{', cpu'.join(cpus)} would count too)")
    names = ["busier", "idler"] if len(cpus) == 2 else [f"#{n + 1}" for n in range(len(cpus))]
    header = "".join(f"{name:>8}" for name in names)
    log(f"  {'while only this runs':<44}{'idle CPU-s':>11}{header}  when")
    shown = 0.0
    for kind in kinds:
        seconds = stats.median([k.get(kind, 0.0) for k in idle])
        if seconds < 0.005:
            continue
        shown += seconds
        cells = "".join(f"{stats.median(ranked[(kind, rank)]):>8.0%}" if (kind, rank) in ranked else f"{'-':>8}"
                        for rank in range(len(cpus)))
        log(f"  {kind:<44}{seconds:>11.2f}{cells}  {_when(typical, kind)}")
    totals = [sum(k.values()) for k in idle]
    available = [r["wall"] * count for r in runs if "timeline" in r]
    log(f"  idle in all: median {stats.median(totals):.2f} CPU-s of {stats.median(available):.2f} "
        f"({stats.median([t / a for t, a in zip(totals, available)]):.0%}); the rows' medians add up to {shown:.2f}")
    _print_measured(log, timelines, typical, cpus)


def _print_measured(log, timelines, typical, cpus):
    """Each CPU's own idle share, and its idle spans in the median run with
    what ran meanwhile."""
    if not cpus:
        return
    shares = []
    for cpu in cpus:
        measured = [t["measured"][cpu] for t in timelines if cpu in t.get("measured", {})]
        idle = [m["idle_share"] for m in measured if m["idle_share"] is not None]
        steal = [m.get("steal_share") for m in measured if m.get("steal_share") is not None]
        if idle:
            shares.append(f"cpu{cpu} idle {stats.median(idle):.0%}" +
                          (f" (stolen by the hypervisor {stats.median(steal):.0%})" if steal else ""))
    log(f"  each CPU over the whole build, from /proc/stat, median: {', '.join(shares)}")
    log("  in the run of the median wall time, each CPU's idle spans of 50 ms or more, and what ran then:")
    for cpu in cpus:
        groups = _grouped(typical.get("measured", {}).get(cpu, {}).get("spans", []))
        text = "; ".join(f"{a:.2f}-{b:.2f} {running}" + (f" (idle {idle:.2f} s of it)" if b - a - idle > 0.005 else "")
                         for a, b, idle, running in groups)
        log(f"    cpu{cpu}: {text or 'never'}")


def print_idle_totals(log, peers_runs):
    """One line per peer: how much of its CPUs' time its build left idle."""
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
