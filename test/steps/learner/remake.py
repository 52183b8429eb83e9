"""Remakes the learner fixture's events documents and outputs: box.cpp built by g++ and by
clang++ as annotate-serve builds a learner's program, each run under annotate-run with
box.input as its standard input. Needs both compilers and gdb.

  python3 test/steps/learner/remake.py
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "tools", "annotate-run")


def main():
    for name, compiler in (("gcc", "g++"), ("clang", "clang++")):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "box")
            subprocess.run([compiler, "-std=c++17", "-O0", "-g", "-o", program, "box.cpp"], cwd=HERE, check=True)
            with open(os.path.join(HERE, "box.input"), "rb") as given:
                output = subprocess.run([program], stdin=given, capture_output=True, check=True, timeout=30).stdout
            with open(os.path.join(HERE, "box.input"), "rb") as given:
                events = os.path.join(HERE, f"{name}.events.json")
                subprocess.run([sys.executable, TOOL, "--events", events, program], stdin=given, cwd=HERE,
                               stdout=subprocess.DEVNULL, check=True, timeout=120)
            with open(os.path.join(HERE, f"{name}.output"), "wb") as out:
                out.write(output)


if __name__ == "__main__":
    main()
