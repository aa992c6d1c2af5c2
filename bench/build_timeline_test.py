#!/usr/bin/env python3
# The cold-build timeline read from a recorded tavrin build, and its idle and busy counts on small cases.
# Run: python3 bench/build_timeline_test.py
import os
import unittest

import build_timeline as bt
import cpu_sampler

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "timeline_fixture")


def recorded():
    lines = []
    with open(os.path.join(FIXTURE, "tavrin-build.log")) as f:
        for line in f:
            time, _, text = line.rstrip("\n").lstrip().partition(" ")
            lines.append((float(time), text))
    with open(os.path.join(FIXTURE, "cargo-timing.html")) as f:
        return lines, f.read()


def by_label(jobs):
    return {j.label: j for j in jobs}


class RecordedBuild(unittest.TestCase):
    def setUp(self):
        self.lines, self.html = recorded()

    def test_steps_end_when_their_line_arrives(self):
        steps = by_label(bt.steps(self.lines))
        expected = {"batch 1": (3.971, 2.626), "batch 2": (3.747, 2.392), "metadata step": (1.537, 0.192),
                    "generation object (2)": (3.795, 0.056), "metadata assembly": (3.995, 0.023),
                    "link (generation 2)": (4.036, 0.041), "load check": (4.075, 0.038)}
        self.assertEqual(set(steps), set(expected))
        for label, (end, duration) in expected.items():
            self.assertAlmostEqual(steps[label].end, end, places=6, msg=label)
            self.assertAlmostEqual(steps[label].duration, duration, places=6, msg=label)

    def test_units_move_onto_the_benchmarks_clock(self):
        # The first unit starts at 0.08 s on cargo's clock; its Running line arrived at 0.104 s.
        units = by_label(bt.units(self.lines, self.html, "tavrin"))
        self.assertEqual(set(units), {"build-script compile", "build-script run", "facade crate", "user crate"})
        self.assertAlmostEqual(units["build-script compile"].start, 0.104, places=6)
        self.assertAlmostEqual(units["build-script compile"].duration, 1.19, places=6)
        self.assertAlmostEqual(units["build-script run"].start, 1.294, places=6)
        self.assertAlmostEqual(units["facade crate"].end, 4.124, places=6)

    def test_the_script_run_is_its_steps_and_its_own_work(self):
        jobs = bt.jobs(self.lines, self.html, "tavrin", wall=4.15)
        labels = [j.label for j in jobs]
        self.assertNotIn("build-script run", labels)
        own = [j for j in jobs if j.label == bt.SCRIPT_OWN]
        # Before the first step (rustc -vV, the compiler's version, the key), and the short gaps between
        # the last steps.
        self.assertAlmostEqual(own[0].start, 1.294, places=6)
        self.assertAlmostEqual(own[0].end, 1.345, places=6)
        self.assertTrue(all(j.end <= 4.074 + 1e-9 for j in jobs if j.source == "-vv"))
        cargo = [j for j in jobs if j.label == bt.CARGO_ITSELF]
        self.assertAlmostEqual(cargo[0].start, 0.0)
        self.assertAlmostEqual(cargo[0].end, 0.104, places=6)
        self.assertAlmostEqual(cargo[-1].end, 4.15)

    def test_where_the_second_cpu_idles(self):
        idle = bt.idle_by_phase(bt.jobs(self.lines, self.html, "tavrin", wall=4.15), 2)
        self.assertAlmostEqual(idle[("build-script compile",)], 1.19, places=6)
        # Batch 2 ends at 3.747 and the generation object beside it at 3.795; then batch 1 runs alone.
        self.assertAlmostEqual(idle[("batch 1",)], 3.971 - 3.795, places=6)
        self.assertNotIn(("batch 1", "batch 2"), idle)
        self.assertNotIn(("batch 1", "batch 2", "metadata step"), idle)

    def test_no_report_and_no_steps_leave_only_cargo(self):
        jobs = bt.jobs([(0.1, "   Compiling tavrin v0.1.0")], "", "tavrin", wall=2.0)
        self.assertEqual([(j.label, j.start, j.end) for j in jobs], [(bt.CARGO_ITSELF, 0.0, 2.0)])


class StepWording(unittest.TestCase):
    CASES = [
        ("[tavrin 0.1.0] tavrin: compiling batch_3 in 1100 ms: c++ -c", "batch 3", 1.1),
        ("[tavrin 0.1.0] tavrin: compiled batch 2 in 0.95 s", "batch 2", 0.95),
        ("tavrin: the metadata step in 192 ms: rustc --crate-type proc-macro", "metadata step", 0.192),
        ("tavrin: assembling the metadata in 23 ms: c++ -c metadata.S", "metadata assembly", 0.023),
        ("tavrin: linking generation 3 in 41 ms: c++ -shared", "link (generation 3)", 0.041),
        ("tavrin: linking in 41ms", "link", 0.041),
        ("tavrin: the load check in 30 ms with `rustc`", "load check", 0.030),
        ("tavrin: compiling generation_2 in 56 ms: c++", "generation object (2)", 0.056),
        ("tavrin: writing the sources in 4 ms", "writing the sources", 0.004),
    ]

    def test_a_reworded_line_lands_on_its_row(self):
        for line, label, seconds in self.CASES:
            (step,) = bt.steps([(5.0, line)])
            self.assertEqual(step.label, label, line)
            self.assertAlmostEqual(step.duration, seconds, places=9, msg=line)

    def test_other_lines_are_no_steps(self):
        lines = ["tavrin: library cache miss, building into /t/tavrin-cache/f0",
                 "tavrin: the library cache's key: tavrin 0.1.0, rustc 1.95.0",
                 "[tavrin 0.1.0] cargo:rustc-link-search=/t/out/lib", "   Compiling tavrin v0.1.0"]
        self.assertEqual(bt.steps([(1.0, line) for line in lines]), [])


class Idle(unittest.TestCase):
    def test_idle_phases_count_the_jobs_running(self):
        jobs = [bt.Job("a", 0.0, 1.0, "x"), bt.Job("b", 0.5, 2.0, "x"), bt.Job("c", 0.6, 0.8, "x"),
                bt.Job(bt.CARGO_ITSELF, 2.0, 2.5, "x")]
        phases = [(a, b, idle, running) for a, b, idle, running in bt.idle_phases(jobs, 2)]
        self.assertEqual(phases, [(0.0, 0.5, 1, ("a",)), (1.0, 2.0, 1, ("b",)), (2.0, 2.5, 1, (bt.CARGO_ITSELF,))])
        idle = {k: round(v, 9) for k, v in bt.idle_by_phase(jobs, 3).items()}
        self.assertEqual(idle, {("a",): 1.0, ("a", "b"): 0.3, ("b",): 2.0, (bt.CARGO_ITSELF,): 1.0})

    def test_each_cpus_busy_share_over_the_phases(self):
        # CPU 8 busy throughout, CPU 9 from 1.0 s on; 100 ticks a second.
        samples = [(t / 10, {8: (t * 10, t * 10), 9: (max(0, t - 10) * 10, t * 10)}) for t in range(21)]
        phases = [(0.0, 1.0, 1, ("a",)), (1.5, 2.0, 1, ("b",)), (0.5, 1.5, 1, ("b",))]
        busy = bt.busy_by_phase(phases, samples, [8, 9])
        self.assertAlmostEqual(busy[("a",)][8], 1.0)
        self.assertAlmostEqual(busy[("a",)][9], 0.0)
        self.assertAlmostEqual(busy[("b",)][9], (0.5 + 0.5) / 1.5)
        self.assertIsNone(bt.ticks_between(samples, 8, 1.5, 2.5))

    def test_a_cpus_own_idle_spans(self):
        # 10 ms samples: CPU 8 idle from 0.1 to 0.3 s and for one sample at 0.5 s; a sample without
        # ticks (0.2-0.21) keeps the state before it.
        busy = [0 if 10 <= i < 30 or i == 50 else 1 for i in range(60)]
        samples, done, total = [(0.0, {8: (0, 0)})], 0, 0
        for i, b in enumerate(busy):
            done, total = done + b, total + (0 if i == 20 else 1)
            samples.append(((i + 1) / 100, {8: (done, total)}))
        self.assertEqual([(round(a, 6), round(b, 6)) for a, b in bt.idle_spans(samples, 8)], [(0.1, 0.3)])
        self.assertEqual(len(bt.idle_spans(samples, 8, shortest=0.01)), 2)
        jobs = [bt.Job("compile", 0.0, 0.25, "x"), bt.Job("run", 0.25, 0.6, "x")]
        self.assertEqual(bt.running_over(jobs, 0.1, 0.3), ["compile"])
        self.assertEqual(bt.running_over([], 0.1, 0.3), [bt.CARGO_ITSELF])

    def test_proc_stat_fields(self):
        text = ("cpu  1 2 3 4 5 6 7 8 0 0\n"
                "cpu8 212841 0 46770 832784 557 0 271 46873 0 0\n"
                "cpu9 10 1 2 100 3 4 5 6 0 0\n")
        self.assertEqual(cpu_sampler.read_ticks([8, 9], text),
                         {8: (212841 + 46770 + 271, 212841 + 46770 + 832784 + 557 + 271 + 46873, 46873),
                          9: (10 + 1 + 2 + 4 + 5, 131, 6)})
        self.assertEqual(cpu_sampler.cpu_list("8,9"), [8, 9])
        self.assertEqual(cpu_sampler.cpu_list("0-2,6"), [0, 1, 2, 6])


if __name__ == "__main__":
    unittest.main()
