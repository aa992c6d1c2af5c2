# The pinned CPUs' busy and total time, sampled from /proc/stat while a build runs.
import threading
import time

# /proc/stat's fields after the CPU's name: user nice system idle iowait irq
# softirq steal ...; busy is what the CPU ran, steal what the hypervisor took.
_BUSY_FIELDS = (0, 1, 2, 5, 6)
_STEAL_FIELD = 7
_COUNTED_FIELDS = 8


def cpu_list(text):
    """The CPUs of a taskset -c list ("8,9", "0-3,6")."""
    cpus = []
    for part in text.split(","):
        low, _, high = part.strip().partition("-")
        cpus.extend(range(int(low), int(high or low) + 1))
    return cpus


def read_ticks(cpus, stat_text=None):
    """{cpu: (busy ticks, total ticks, stolen ticks)} of the CPUs asked for."""
    if stat_text is None:
        with open("/proc/stat") as f:
            stat_text = f.read()
    wanted = {f"cpu{n}": n for n in cpus}
    ticks = {}
    for line in stat_text.splitlines():
        name, _, rest = line.partition(" ")
        if name in wanted:
            fields = [int(x) for x in rest.split()[:_COUNTED_FIELDS]]
            ticks[wanted[name]] = (sum(fields[i] for i in _BUSY_FIELDS), sum(fields), fields[_STEAL_FIELD])
    return ticks


class Sampler:
    """Samples every `period` seconds on a thread of its own, from start()
    to stop(); times are seconds since `origin` (a time.perf_counter())."""

    def __init__(self, cpus, origin, period=0.01):
        self.cpus, self.origin, self.period = cpus, origin, period
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _take(self):
        self.samples.append((time.perf_counter() - self.origin, read_ticks(self.cpus)))

    def _run(self):
        self._take()
        while not self._stop.wait(self.period):
            self._take()
        self._take()

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join()
        return self.samples
