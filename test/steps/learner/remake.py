"""Remakes the learner fixtures' events documents and outputs: each program (box.cpp,
purse.cpp, tally.cpp) built by g++ and by clang++ as annotate-serve builds a learner's
program, each run under annotate-run with its .input file as its standard input, with
--pages, as annotate-serve runs it (the pages alone get each write's fields, each frame's
variables, the throws and the handlers). Needs both compilers and gdb.

  python3 test/steps/learner/remake.py
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "..", "tools", "annotate-run")
# Each program and the start of its files' names (box's were the first, and have none).
PROGRAMS = (("box", ""), ("purse", "purse."), ("tally", "tally."))


def main():
    for source, prefix in PROGRAMS:
        for name, compiler in (("gcc", "g++"), ("clang", "clang++")):
            with tempfile.TemporaryDirectory() as folder:
                program = os.path.join(folder, source)
                subprocess.run([compiler, "-std=c++17", "-O0", "-g", "-o", program, source + ".cpp"], cwd=HERE,
                               check=True)
                given_path = os.path.join(HERE, source + ".input")
                with open(given_path, "rb") as given:
                    output = subprocess.run([program], stdin=given, capture_output=True, check=True,
                                            timeout=30).stdout
                with open(given_path, "rb") as given:
                    events = os.path.join(HERE, f"{prefix}{name}.events.json")
                    subprocess.run([sys.executable, TOOL, "--events", events, "--pages", os.path.join(folder, "pages"),
                                    program], stdin=given, cwd=HERE, stdout=subprocess.DEVNULL, check=True,
                                   timeout=120)
                with open(os.path.join(HERE, f"{prefix}{name}.output"), "wb") as out:
                    out.write(output)


if __name__ == "__main__":
    main()
