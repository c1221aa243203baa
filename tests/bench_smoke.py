#!/usr/bin/env python3
"""Runs one benchmark program once with the fewest iterations, as the suites' smoke run.

Fails when the program fails, when a benchmark reports an error instead of running its loop,
when a process it started is still running afterwards, or when it leaves anything in its
temporary directory. The figures come from full runs by hand; this only keeps every benchmark
able to run.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid


def processes_with(marker):
    """The pids whose environment holds `marker` (a zombie's environment reads empty)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker in environ.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            pass
    return found


def still_running(marker, grace_seconds=10):
    """The processes with `marker` that have not ended within the grace: a helper whose parent
    has just exited (the sanitizers' symbolizer sees its pipe close then) is ending, not left."""
    deadline = time.monotonic() + grace_seconds
    while True:
        found = processes_with(marker)
        if not found or time.monotonic() > deadline:
            return found
        time.sleep(0.05)


def main():
    if len(sys.argv) != 2:
        print("usage: bench_smoke.py BENCHMARK_PROGRAM", file=sys.stderr)
        return 2
    program = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix="tagwright-bench-smoke-")
    result_file = os.path.join(scratch, "result.json")
    temp = os.path.join(scratch, "tmp")
    os.mkdir(temp)
    token = uuid.uuid4().hex
    env = dict(os.environ, TMPDIR=temp, TAGWRIGHT_BENCH_SMOKE=token)
    problems = []
    try:
        run = subprocess.run([program, "--benchmark_min_time=0", f"--benchmark_out={result_file}",
                              "--benchmark_out_format=json"], env=env)
        if run.returncode != 0:
            problems.append(f"{program} exited with {run.returncode}")
        benchmarks = []
        if os.path.exists(result_file):
            with open(result_file) as result:
                benchmarks = json.load(result).get("benchmarks", [])
        if not benchmarks:
            problems.append("no benchmark reported a result")
        for b in benchmarks:
            if b.get("error_occurred"):
                problems.append(f"{b['name']}: {b.get('error_message', 'error')}")
            elif b.get("run_type") == "iteration" and b.get("iterations", 0) < 1:
                problems.append(f"{b['name']}: no iteration ran")
        leftover = still_running(f"TAGWRIGHT_BENCH_SMOKE={token}".encode())
        for pid in leftover:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    words = cmdline.read().replace(b"\0", b" ").decode(errors="replace").strip()
                os.kill(pid, signal.SIGKILL)
            except OSError:
                continue
            problems.append(f"left running: pid {pid} {words}")
        left = sorted(os.listdir(temp))
        if left:
            problems.append("left in its temporary directory: " + ", ".join(left))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for problem in problems:
        print("FAILED: " + problem)
    if not problems:
        print(f"passed: {len(benchmarks)} benchmark results")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
