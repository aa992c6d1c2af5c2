# The benchmark's tables and target verdicts, printed and kept in a file.
import dataclasses

import peers
import stats

EXPAND_TARGET = 1.02   # tavrin's expand_crate over the bare-proc_macro peer's
RSS_TARGET = 1.01      # tavrin's peak RSS over the floor peer's
HANG_TARGET = 2.0      # a hang file with the attribute over rustc alone


def _expand(results):
    return [r.expand_crate for r in results]


def _rss(results):
    return [r.peak_rss_mb for r in results]


def _per_invocation_us(records, field):
    return stats.median([r[field] / r["invocations"] / 1000.0 for r in records if r["invocations"]])


def _mean_and_max(record):
    per = {int(n): c for n, c in record["per_invocation"].items()}
    invocations = record["invocations"]
    if not invocations:
        return None, None
    return sum(n * c for n, c in per.items()) / invocations, max(per)


def _spread_note(spread, difference):
    if spread > abs(difference):
        return f"  (spread {spread:.1%} > difference {abs(difference):.1%}: this run does not resolve it)"
    return ""


@dataclasses.dataclass
class HangRow:
    description: str
    plain: list
    annotated: list
    killed: bool
    timeout: float

    def as_json(self):
        return {"shape": self.description, "killed": self.killed,
                "plain_wall": [r.wall for r in self.plain], "annotated_wall": [r.wall for r in self.annotated],
                "plain_expand": [r.expand_crate for r in self.plain],
                "annotated_expand": [r.expand_crate for r in self.annotated]}


class Report:
    def __init__(self, path):
        self.path = path
        self._file = open(path, "w")

    def line(self, text=""):
        print(text, flush=True)
        self._file.write(text + "\n")

    def close(self):
        self._file.close()

    def crate_table(self, title, results, counts, method_names):
        reference = stats.median(_expand(results[peers.REFERENCE]))
        self.line(f"\n{title}")
        self.line(f"  {'peer':<46} {'expand_crate':>12} {'IQR':>6} {'min-max':>13} {'x identity':>10} "
                  f"{'requests/inv (max)':>19} {'peak RSS':>9} {'CPU, all rustc':>15}")
        for peer in peers.PEERS:
            times = _expand(results[peer.key])
            low, high = min(times), max(times)
            requests = "-"
            if peer.key in counts:
                mean, most = _mean_and_max(counts[peer.key][0])
                requests = f"{mean:.2f} ({most})" if mean is not None else "none"
            self.line(f"  {peer.title:<46} {stats.median(times):>10.3f} s {stats.relative_spread(times):>6.1%} "
                      f"{low:>6.3f}-{high:<6.3f} {stats.median(times) / reference:>10.3f} {requests:>19} "
                      f"{stats.median(_rss(results[peer.key])):>6.0f} MB "
                      f"{stats.median([r.cpu for r in results[peer.key]]):>12.3f} s")
        for key in ("tavrin", "rust"):
            if key in counts and counts[key][0]["invocations"]:
                record = counts[key][0]
                per_method = sorted(record["by_tag"].items(), key=lambda kv: -kv[1])
                text = ", ".join(f"{method_names.get(int(tag), 'tag ' + tag)} {n / record['invocations']:.2f}"
                                 for tag, n in per_method)
                self.line(f"  requests of {peers.PEER_BY_KEY[key].title}: {text}")
                if "host_ns_by_tag" in record:
                    # Round trips per method, medians over the counted compiles.
                    each = ", ".join(
                        f"{method_names.get(int(tag), 'tag ' + tag)} "
                        f"{stats.median([r['host_ns_by_tag'][tag] / r['by_tag'][tag] for r in counts[key]]) / 1000:.2f} us"
                        for tag, _ in per_method)
                    self.line(f"    one round trip: {each}")
        if counts:
            runs = len(next(iter(counts.values())))
            self.line(f"  per invocation inside the macro's run entry, medians of {runs} counted compiles:")
            for peer in peers.PEERS:
                if peer.key not in counts:
                    continue
                records = counts[peer.key]
                wall, host = _per_invocation_us(records, "run_wall_ns"), _per_invocation_us(records, "host_wall_ns")
                self.line(f"    {peer.title:<46} thread CPU {_per_invocation_us(records, 'run_cpu_ns'):6.1f} us, "
                          f"wall {wall:6.1f} us = requests' round trips {host:6.1f} us "
                          f"+ the macro's own {wall - host:5.1f} us")

    def crate_targets(self, results_by_body, counts_by_body):
        self.line("\ntargets (medians of this run; spread = interquartile range over the median)")
        for body, results in results_by_body.items():
            counts = counts_by_body.get(body)
            tavrin, rust, floor = (_expand(results[k]) for k in ("tavrin", "rust", "floor"))
            ratio = stats.median(tavrin) / stats.median(rust)
            paired = [t / r for t, r in zip(tavrin, rust)]
            spread = max(stats.relative_spread(tavrin), stats.relative_spread(rust))
            verdict = "met" if ratio <= EXPAND_TARGET else f"NOT MET, {ratio / EXPAND_TARGET - 1:.1%} over"
            self.line(f"  body {body:>2}: expand_crate tavrin / bare proc_macro = {ratio:.3f} "
                      f"(target <= {EXPAND_TARGET}; per-run ratios median {stats.median(paired):.3f}, "
                      f"IQR {stats.relative_spread(paired):.1%}): {verdict}{_spread_note(spread, ratio - 1)}")
            if counts:
                # The two macros give the same tokens back (checked before the
                # timing), so their expand_crate differs only inside the run
                # entry, which the counted compiles time on the thread's CPU
                # clock, free of the preemption that widens the wall times.
                invocations = counts["rust"][0]["invocations"]
                gap_us = (_per_invocation_us(counts["tavrin"], "run_cpu_ns") -
                          _per_invocation_us(counts["rust"], "run_cpu_ns"))
                estimate = (stats.median(rust) + invocations * gap_us * 1e-6) / stats.median(rust)
                verdict = "met" if estimate <= EXPAND_TARGET else "NOT MET"
                self.line(f"           from the run entry's thread CPU: tavrin - bare proc_macro = {gap_us:+.2f} us "
                          f"x {invocations:,} invocations = {invocations * gap_us * 1e-6:+.4f} s, so expand_crate "
                          f"~ {estimate:.3f} x the bare peer's: {verdict}")
            own = stats.median(tavrin) - stats.median(floor)
            rust_own = stats.median(rust) - stats.median(floor)
            verdict = "met" if own <= rust_own else f"NOT MET, {own - rust_own:+.3f} s"
            floor_spread = max(spread, stats.relative_spread(floor)) * stats.median(floor)
            note = ""
            if floor_spread > abs(own - rust_own):
                note = (f"  (spread {floor_spread:.3f} s > difference {abs(own - rust_own):.3f} s: "
                        "this run does not resolve it)")
            self.line(f"           cost above the floor: tavrin {own:+.3f} s, bare proc_macro {rust_own:+.3f} s "
                      f"(target: tavrin's no more): {verdict}{note}")

    def rss_table(self, functions, runs, results):
        floor = stats.median(_rss(results["floor"]))
        self.line(f"\npeak RSS, {functions:,} annotated functions with one-statement bodies, {runs} runs each")
        self.line(f"  {'peer':<46} {'peak RSS':>9} {'min-max':>15} {'x floor':>8} {'expand_crate':>12}")
        for peer in peers.PEERS:
            rss = _rss(results[peer.key])
            self.line(f"  {peer.title:<46} {stats.median(rss):>6.0f} MB {min(rss):>7.0f}-{max(rss):<7.0f} "
                      f"{stats.median(rss) / floor:>8.3f} {stats.median(_expand(results[peer.key])):>10.3f} s")
        ratio = stats.median(_rss(results["tavrin"])) / floor
        verdict = "met" if ratio <= RSS_TARGET else f"NOT MET, {ratio / RSS_TARGET - 1:.1%} over"
        self.line(f"  target: tavrin's peak RSS <= floor x {RSS_TARGET}: {ratio:.3f}, {verdict}")

    def hang_table(self, rows, runs):
        self.line(f"\nhang files, rustc -Z no-analysis, wall time, medians of {runs} interleaved runs")
        self.line(f"  {'shape':<40} {'rustc alone':>11} {'with attribute':>14} {'ratio':>7} "
                  f"{'expand_crate alone/with':>24}  target < {HANG_TARGET}x")
        for row in rows:
            plain = stats.median([r.wall for r in row.plain])
            plain_expand = stats.median(_expand(row.plain))
            if row.killed or not row.annotated:
                self.line(f"  {row.description:<40} {plain:>9.3f} s {'> ' + format(row.timeout, '.0f') + ' s':>14} "
                          f"{'> ' + format(row.timeout / plain, '.0f'):>7} {plain_expand:>11.3f} / killed   NOT MET")
                continue
            annotated = stats.median([r.wall for r in row.annotated])
            ratio = annotated / plain
            verdict = "met" if ratio < HANG_TARGET else "NOT MET"
            self.line(f"  {row.description:<40} {plain:>9.3f} s {annotated:>12.3f} s {ratio:>7.2f} "
                      f"{plain_expand:>11.3f} / {stats.median(_expand(row.annotated)):<10.3f}  {verdict}")
