# One rustc run as the benchmark sees it: wall time, the `expand_crate` pass
# of `-Z time-passes`, and the process's peak resident set.
import dataclasses
import os
import re
import subprocess
import threading
import time

_EXPAND_CRATE = re.compile(r"^time:\s+([0-9.]+);.*\sexpand_crate\s*$", re.M)


@dataclasses.dataclass
class RunResult:
    wall: float            # seconds, the whole process
    expand_crate: float    # seconds, or None when rustc printed no such pass
    cpu: float             # seconds of user and system time, the whole process
    peak_rss_mb: float     # the process's maximum resident set
    returncode: int
    timed_out: bool
    stderr: str


def rustc_command(rustc, source, output, extern=None, extra=()):
    command = [*rustc, "--edition", "2021", "--crate-type", "lib", "--crate-name", "bindings",
               "--emit=metadata", "-Z", "time-passes", "-o", output, source, *extra]
    if extern is not None:
        command += ["--extern", f"tavrin_macros={extern}"]
    return command


def run(command, timeout, env_extra=None, taskset=None):
    """Runs `command` to its end (or kills it after `timeout` seconds) and
    measures it. rustc reads `-Z` flags on stable only with RUSTC_BOOTSTRAP."""
    env = dict(os.environ, RUSTC_BOOTSTRAP="1", **(env_extra or {}))
    if taskset:
        command = ["taskset", "-c", taskset, *command]
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    timed_out = threading.Event()

    def kill():
        timed_out.set()
        process.kill()

    timer = threading.Timer(timeout, kill)
    timer.start()
    stderr_chunks = []
    reader = threading.Thread(target=lambda: stderr_chunks.append(process.stderr.read()))
    reader.start()
    # wait4 gives this child's own rusage, so its peak RSS is not mixed with
    # any other run's.
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    timer.cancel()
    reader.join()
    process.returncode = os.waitstatus_to_exitcode(status)
    stderr = b"".join(stderr_chunks).decode("utf-8", "replace")
    match = _EXPAND_CRATE.search(stderr)
    return RunResult(wall=wall, expand_crate=float(match.group(1)) if match else None,
                     cpu=usage.ru_utime + usage.ru_stime, peak_rss_mb=usage.ru_maxrss / 1024.0, returncode=process.returncode,
                     timed_out=timed_out.is_set(), stderr=stderr)
