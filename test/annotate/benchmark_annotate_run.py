"""How annotate-run's time grows with the run it follows: a benchmark, not a test.

  benchmark_annotate_run.py --tool T --gdb G --rational-demo P --input FILE --output-loop P [--repeat N]

Prints, each the median of N runs (5 unless told; the median, not the best, as the
machine may be shared):
  - annotate-run on 250 and on 1000 runs of testSetGet, and their ratio (linear
    time gives about 4);
  - annotate-run on the full run against a bare `gdb -batch -ex run` of the
    same program with the same input, and their ratio; and with --events, whose
    document is whole (what the step pages and the whys need: the calls, each
    event's call path);
  - the same for output-loop, a loop of 10,000 statements that each write a line.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


def median_time(command, input_path, repeat):
    times = []
    for _ in range(repeat):
        with open(input_path, "rb") as stdin:
            started = time.perf_counter()
            subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("tool", "gdb", "rational-demo", "input", "output-loop"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--repeat", type=int, default=5)
    options = parser.parse_args()
    tool = [options.tool, "--gdb", options.gdb]  # run as a learner runs it, by its first line

    times = {}
    for runs in (250, 1000):
        command = tool + [options.rational_demo] + ["testSetGet"] * runs
        times[runs] = median_time(command, os.devnull, options.repeat)
        print(f"annotate-run, {runs:4} runs of testSetGet: {times[runs]:6.2f} s")
    print(f"  1000 runs / 250 runs: {times[1000] / times[250]:.2f}")

    for what, program, input_path in (("full run", options.rational_demo, options.input),
                                      ("output-loop", options.output_loop, os.devnull)):
        annotated = median_time(tool + [program], input_path, options.repeat)
        bare = median_time([options.gdb, "-batch", "-ex", "run", program], input_path, options.repeat)
        print(f"annotate-run, {what + ':':12} {annotated:6.2f} s")
        print(f"gdb -batch -ex run:        {bare:6.2f} s")
        print(f"  annotated / bare: {annotated / bare:.2f}")
        if program == options.rational_demo:
            whole = median_time(tool + ["--events", os.devnull, program], input_path, options.repeat)
            print(f"  with --events: {whole:6.2f} s, {whole / bare:.2f} of bare")
    return 0


if __name__ == "__main__":
    sys.exit(main())
