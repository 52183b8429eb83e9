"""What the tests of tools/annotate-run share: the paths of this build's programs and of
the tool, read from the JSON file CMake writes (its path in $ANNOTATE_TEST_PATHS), and
the runs and readings of the tool's output that more than one test file makes.

A test file is `test_*.py` in this folder; CMake registers each of its TestCase classes
as a test of its own, run as `python3 -m unittest test_file.TestCase`.
"""

import argparse
import functools
import json
import os
import re
import subprocess
import sys

LEARNER_CHECKS = (
    "specialMembers",
    "growingVector",
    "multiLine",
    "oneLine",
    "arrayAndAggregate",
    "staticLocal",
    "exception",
    "pointers",
    "specialMembers",
    "cArray",
    "classTemplate",
    "keep",
    "release",
)

BORN = re.compile(r"^#(\d+) born: (.*?)(?:, copy of #(\d+))?$")
DIES = re.compile(r"^#(\d+) dies: (.*)$")
STATEMENT = re.compile(r"^# (\S+):(\d+)  (.*?)(  \(after the call returns\))?$")
CHECK = re.compile(r"^# == (\w+) ==$")
# The construction and destruction lines of Rational and Flower; a Rational's
# line may continue a label ("r1 =  copy constructor ...") or a value ("22 destructor ...").
CONSTRUCTION = re.compile(
    r" (implicit constructor|constructor by parameters|conversion constructor|copy constructor) Rational"
    r"|^(default constructor|constructor with param|copy constructor)$"
)
DESTRUCTION = re.compile(r" destructor Rational for |^destructor of flower ")


def load_paths():
    """The paths CMake wrote: tool, gdb, doc_charts, the programs by target name (with
    '_' for '-'), golden, charts, steps, expected (this folder), compiler, cxx, and the
    project's version."""
    variable = "ANNOTATE_TEST_PATHS"
    if variable not in os.environ:
        sys.exit(f"{variable} must name the paths.json of a build (build/PRESET/test/annotate/paths.json); "
                 "ctest sets it")
    with open(os.environ[variable], encoding="utf-8") as paths:
        return argparse.Namespace(**json.load(paths))


PATHS = load_paths()
# The tool's own modules, for the tests that call them directly.
TOOLS = os.path.join(os.path.dirname(os.path.abspath(PATHS.tool)), "annotate")


def golden(name):
    return os.path.join(PATHS.golden, name)


def expected(name):
    with open(os.path.join(PATHS.expected, name), "rb") as expected_file:
        return expected_file.read()


@functools.lru_cache(maxsize=None)
def run(command, input_path=os.devnull):
    """(status, standard output, standard error) of a command, run once per test process."""
    with open(input_path, "rb") as stdin:
        done = subprocess.run(list(command), stdin=stdin, capture_output=True, check=False)
    return done.returncode, done.stdout, done.stderr.decode()


def tool(*arguments):
    """The command that runs annotate-run with this build's gdb."""
    return (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, *arguments)


def annotate(program, *arguments, input_path=os.devnull):
    return run(tool(program, *arguments), input_path)


def page_data(path):
    """The data a step page steps through, from the page at path."""
    with open(path, encoding="utf-8") as page:
        found = re.search(r'<script type="application/json" id="steps">(.*?)</script>', page.read(), re.S)
    return json.loads(found.group(1).replace("<\\/", "</"))


def stripped(annotated):
    return b"".join(line for line in annotated.splitlines(keepends=True) if not line.startswith(b"#"))


class Run:
    """An annotated run, checked to have succeeded, read as its lines."""

    def __init__(self, case, program, *arguments, input_path=os.devnull):
        status, out, err = annotate(program, *arguments, input_path=input_path)
        case.assertEqual((status, err), (0, ""), f"annotate-run {os.path.basename(program)} {arguments}")
        self.lines = out.decode().split("\n")[:-1]

    def segment(self, statement_text, occurrence=0):
        """The lines after the note of a statement, up to the next statement's note."""
        starts = [
            index
            for index, line in enumerate(self.lines)
            if STATEMENT.match(line) and STATEMENT.match(line).group(3) == statement_text
        ]
        start = starts[occurrence] + 1
        end = start
        while end < len(self.lines) and not (STATEMENT.match(self.lines[end]) or CHECK.match(self.lines[end])):
            end += 1
        return self.lines[start:end]

    def returns(self, statement_text):
        """For each note of the statement, whether it marks the return from a call made in it."""
        matches = [STATEMENT.match(line) for line in self.lines]
        return [bool(match.group(4)) for match in matches if match and match.group(3) == statement_text]

    def checks(self):
        """check name -> its lines, notes included."""
        sections = {}
        name = None
        for line in self.lines:
            if CHECK.match(line):
                name = CHECK.match(line).group(1)
                sections[name] = []
            elif name is not None:
                sections[name].append(line)
        return sections


def tool_in(directory, *arguments, **popen):
    """annotate-run with its temporary files in directory."""
    environment = dict(os.environ, TMPDIR=directory)
    return subprocess.Popen(tool(*arguments), env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            **popen)


def processes_naming(text):
    """Processes whose command line holds text (gdb's names its run's files)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if text.encode() in cmdline.read():
                    found.append(int(pid))
        except OSError:
            continue
    return found


def children(pid):
    """The processes that pid started."""
    found = []
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/children", encoding="ascii") as listed:
            found += [int(child) for child in listed.read().split()]
    return found


def alive(pid):
    """Whether the process runs still (a zombie, ended but not yet waited for, does not)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def compile_program(directory, source_text, *flags, name="program", suffix=".cpp"):
    """A program built in directory from source_text with this build's compiler; (source, program)."""
    source = os.path.join(directory, name + suffix)
    with open(source, "w", encoding="utf-8") as out:
        out.write(source_text)
    program = os.path.join(directory, name)
    subprocess.run([PATHS.cxx, "-O0", "-g", *flags, "-o", program, source], check=True)
    return source, program


# flower-copies is not one of the demonstrations: its checks are sections when asked for.
FLOWER_SECTIONS = ("--section", "copyFlower", "--section", "namelessFlower")


def learner_shapes(*checks, options=()):
    """annotate-run's command for learner-shapes' checks, each asked for with --section:
    a program that is not one of the demonstrations is otherwise one section, main."""
    asked = [word for name in dict.fromkeys(checks) for word in ("--section", name)]
    return tool(*options, *asked, PATHS.learner_shapes, *checks)
