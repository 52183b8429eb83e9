"""What annotate-run --why costs: figures to read, never a pass or a failure.

  benchmark_why.py --tool T --gdb G --rational-demo P --input FILE [--runs N]

Prints, for rational-demo's sources, the time of the whys alone (clang++'s AST, the facts
and the rivals' compiles), the processor time and the peak memory of all their processes
together, and the time of a whole run of annotate-run with and without --why. Run it under
`taskset -c 0,1` to see it on two cores.
"""

import argparse
import os
import resource
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "tools", "annotate"))
sys.dont_write_bytecode = True

from report import why  # noqa: E402


def descendants(pid):
    found = [pid]
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children", encoding="ascii") as children:
                for child in children.read().split():
                    found += descendants(int(child))
    except OSError:
        pass
    return found


def resident_kilobytes(pid):
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


class PeakMemory:
    """The largest sum of the resident sizes of this process and its descendants, sampled."""

    def __init__(self):
        self.peak = 0
        self.running = True
        self.thread = threading.Thread(target=self.sample, daemon=True)

    def sample(self):
        while self.running:
            self.peak = max(self.peak, sum(resident_kilobytes(pid) for pid in descendants(os.getpid())))
            time.sleep(0.01)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.running = False
        self.thread.join()


def processor_seconds():
    own, children = resource.getrusage(resource.RUSAGE_SELF), resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + children.ru_utime + children.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--gdb", default="gdb")
    parser.add_argument("--rational-demo", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()

    # The units whose sources a full run's events name, as annotate-run --why parses them.
    names = {"tests.cpp", "Rational.cpp"}
    print(f"whys of rational-demo's {', '.join(sorted(names))} ({options.runs} runs):")
    for _ in range(options.runs):
        started, processor = time.perf_counter(), processor_seconds()
        with PeakMemory() as memory:
            facts = why.read_facts(options.rational_demo, names)
        print(f"  {time.perf_counter() - started:.2f} s, processor {processor_seconds() - processor:.2f} s, "
              f"peak memory {memory.peak / 1024:.0f} MB, {sum(len(found) for found in facts.at.values())} facts")
    for arguments in ([], ["--why"]):
        times = []
        for _ in range(options.runs):
            with open(options.input, "rb") as stdin:
                started = time.perf_counter()
                subprocess.run([sys.executable, options.tool, "--gdb", options.gdb, *arguments, options.rational_demo],
                               stdin=stdin, stdout=subprocess.DEVNULL, check=True)
                times.append(time.perf_counter() - started)
        label = " ".join(["annotate-run", *arguments, "rational-demo"])
        print(f"{label}: " + ", ".join(f"{seconds:.2f} s" for seconds in times))


if __name__ == "__main__":
    main()
