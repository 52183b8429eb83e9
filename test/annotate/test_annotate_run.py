"""Tests of tools/annotate-run on Debug builds of both programs and of the
fixtures: flower-copies, learner-shapes (a learner's class in the shapes of
statement a learner writes) and plain-main (a program without --list).

  test_annotate_run.py --tool T --gdb G --doc-charts T --rational-demo P --friend-demo P
                       --flower-copies P --no-debug P --golden DIR --charts DIR
                       --learner-shapes P --optimised P --plain-main P --expected DIR
                       --compiler GNU|Clang --cxx C++COMPILER [TestCase...]

Each TestCase runs as a test of its own in CTest.
"""

import argparse
import functools
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

PATHS = argparse.Namespace()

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


def golden(name):
    return os.path.join(PATHS.golden, name)


@functools.lru_cache(maxsize=None)
def run(command, input_path=os.devnull):
    """(status, standard output, standard error) of a command, run once per test process."""
    with open(input_path, "rb") as stdin:
        done = subprocess.run(list(command), stdin=stdin, capture_output=True, check=False)
    return done.returncode, done.stdout, done.stderr.decode()


def annotate(program, *arguments, input_path=os.devnull):
    return run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program, *arguments), input_path)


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


class StripTest(unittest.TestCase):
    """Removing the lines that start with '#' gives the program's transcript back, byte for byte."""

    def cases(self):
        """(program, arguments, input, expected transcript or None for the program's own plain run)."""
        return [
            (PATHS.rational_demo, (), golden("rational-demo.1234.input"), golden("rational-demo.1234.expected")),
            (PATHS.rational_demo, (), golden("rational-demo.3050.input"), golden("rational-demo.3050.expected")),
            (PATHS.friend_demo, (), golden("friend-demo.input"), golden("friend-demo.expected")),
            (PATHS.rational_demo, ("testSetGet",), os.devnull, golden("rational-demo.testSetGet.expected")),
            # Checks alone: one reading input, two named out of run order.
            (PATHS.rational_demo, ("testPlusPlus",), os.devnull, None),
            (PATHS.rational_demo, ("testStream",), golden("rational-demo.3050.input"), None),
            (PATHS.rational_demo, ("testPlus", "testSign"), os.devnull, None),
            (PATHS.friend_demo, ("friendClass",), os.devnull, None),
            (PATHS.flower_copies, (), os.devnull, None),
        ]

    def test_notes_removed_leave_the_transcript(self):
        for program, arguments, input_path, expected_path in self.cases():
            with self.subTest(program=os.path.basename(program), arguments=arguments):
                if expected_path is None:
                    status, expected, _ = run((program, *arguments), input_path)
                    self.assertEqual(status, 0)
                else:
                    with open(expected_path, "rb") as expected_file:
                        expected = expected_file.read()
                status, annotated, err = annotate(program, *arguments, input_path=input_path)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(stripped(annotated), expected)
                notes = [line for line in annotated.splitlines() if line.startswith(b"#")]
                self.assertGreater(len(notes), 5, "a run with hardly any notes")


class EveryObjectTest(unittest.TestCase):
    """Each construction line is followed by its birth note and each destructor line by its death note;
    every object born in a check dies in it, once."""

    def test_each_trace_line_carries_its_note(self):
        runs = [
            (PATHS.rational_demo, golden("rational-demo.1234.input")),
            (PATHS.friend_demo, golden("friend-demo.input")),
        ]
        for program, input_path in runs:
            with self.subTest(program=os.path.basename(program)):
                lines = Run(self, program, input_path=input_path).lines
                births = deaths = 0
                for index, line in enumerate(lines):
                    following = lines[index + 1] if index + 1 < len(lines) else ""
                    if CONSTRUCTION.search(line):
                        births += 1
                        self.assertRegex(following, BORN, f"after line {index + 1}: {line!r}")
                    elif DESTRUCTION.search(line):
                        deaths += 1
                        self.assertRegex(following, DIES, f"after line {index + 1}: {line!r}")
                self.assertEqual(births, sum(1 for line in lines if BORN.match(line)))
                self.assertEqual(deaths, sum(1 for line in lines if DIES.match(line)))
                self.assertEqual(births, deaths)
                self.assertGreater(births, 0)

    def test_every_object_born_in_a_check_dies_in_it_once(self):
        for program, input_path in [
            (PATHS.rational_demo, golden("rational-demo.1234.input")),
            (PATHS.friend_demo, golden("friend-demo.input")),
            (PATHS.flower_copies, os.devnull),
        ]:
            for check, lines in Run(self, program, input_path=input_path).checks().items():
                with self.subTest(check=check):
                    born = [int(BORN.match(line).group(1)) for line in lines if BORN.match(line)]
                    died = [int(DIES.match(line).group(1)) for line in lines if DIES.match(line)]
                    self.assertEqual(born, list(range(1, len(born) + 1)), "numbered in order of birth")
                    self.assertEqual(sorted(died), born)


class AttributionTest(unittest.TestCase):
    """Which statement and which object each line belongs to, where it teaches something."""

    def test_unary_minus_builds_its_result_as_r4(self):
        segment = Run(self, PATHS.rational_demo, "testSign").segment("Rational r4 = -r2;")
        self.assertEqual(
            segment, [" unary operator - (sign) ", " constructor by parameters Rational : -2 / 1", "#4 born: r4"]
        )

    def test_unary_plus_result_is_copied_into_r3(self):
        segment = Run(self, PATHS.rational_demo, "testSign").segment("Rational r3 = +r1;")
        self.assertEqual(
            segment, [" unary operator + (sign) ", " copy constructor Rational from 4/5", "#3 born: r3, copy of #1"]
        )

    def test_postfix_increment_before_is_one_object_until_the_print_ends(self):
        run_lines = Run(self, PATHS.rational_demo, "testPlusPlus")
        before = "before in Rational::operator++(int), then parameter r of printRational"
        self.assertEqual(
            run_lines.segment("printRational(r++);"),
            [
                "r++ =  postfixed form of ++ for crt obj: 11 / 5",
                " constructor by parameters Rational : 11 / 5",
                f"#3 born: {before}",
            ],
        )
        self.assertEqual(
            run_lines.segment('std::cout << r.getNom() << " / " << r.getDenom() << std::endl;', occurrence=1),
            ["11 / 5"],
        )
        self.assertEqual(run_lines.returns("printRational(r++);"), [False, True])
        self.assertEqual(
            run_lines.segment("printRational(r++);", occurrence=1),
            [" destructor Rational for 11/5", f"#3 dies: {before}"],
        )
        self.assertFalse([line for line in run_lines.lines if "copy of #3" in line])

    def test_a_named_argument_is_copied_for_the_call_and_dies_after_it(self):
        run_lines = Run(self, PATHS.rational_demo, "testPlus")
        self.assertEqual(
            run_lines.segment("printRational(r1);"),
            [" r1 =  copy constructor Rational from 1/5", "#3 born: parameter r of printRational, copy of #1"],
        )
        self.assertEqual(run_lines.returns("printRational(r1);"), [False, True])
        self.assertEqual(
            run_lines.segment("printRational(r1);", occurrence=1),
            [" destructor Rational for 1/5", "#3 dies: parameter r of printRational"],
        )

    def test_heap_values_are_named_by_their_pointers_and_die_in_release(self):
        run_lines = Run(self, PATHS.rational_demo, "testConstructors")
        self.assertEqual(
            run_lines.segment("Rational* pr2 = new Rational(2, 3);"),
            [" constructor by parameters Rational : 2 / 3", "#6 born: heap value of pr2"],
        )
        deaths = [run_lines.segment("delete pr;", occurrence) for occurrence in range(3)]
        self.assertEqual(
            [segment[1] for segment in deaths],
            ["#7 dies: heap value of pr3", "#6 dies: heap value of pr2", "#5 dies: heap value of pr1"],
        )

    def test_closing_brace_destroys_the_locals_last_born_first(self):
        runs = [
            Run(self, PATHS.rational_demo, input_path=golden("rational-demo.1234.input")),
            Run(self, PATHS.rational_demo, "testSetGet"),
            Run(self, PATHS.friend_demo, "friendMemberFunction", "friendClass"),
        ]
        checked = 0
        for run_lines in runs:
            for check, lines in run_lines.checks().items():
                with self.subTest(check=check):
                    last = max(index for index, line in enumerate(lines) if STATEMENT.match(line))
                    self.assertEqual(STATEMENT.match(lines[last]).group(3), "}")
                    after = lines[last + 1 :]
                    # The check's own variables: a bare name; a temporary is not one.
                    locals_born = [
                        int(BORN.match(line).group(1))
                        for line in lines
                        if BORN.match(line) and re.fullmatch(r"\w+", BORN.match(line).group(2))
                        and BORN.match(line).group(2) != "temporary"
                    ]
                    self.assertEqual(len(after), 2 * len(locals_born))
                    self.assertTrue(all(DESTRUCTION.search(line) for line in after[0::2]), after)
                    died = [int(DIES.match(line).group(1)) for line in after[1::2]]
                    self.assertEqual(died, sorted(locals_born, reverse=True))
                    checked += 1
        self.assertEqual(checked, 14)

    def test_a_copied_flower_owns_its_name(self):
        run_lines = Run(self, PATHS.flower_copies, "copyFlower")
        self.assertEqual(run_lines.segment("Flower copy(original);"), ["copy constructor", "#2 born: copy, copy of #1"])
        self.assertEqual(run_lines.segment("std::cout << copy.getName() << std::endl;"), ["tulip"])
        self.assertEqual(
            run_lines.segment("}"),
            ["destructor of flower tulip", "#2 dies: copy", "destructor of flower lily", "#1 dies: original"],
        )

    def test_nameless_flowers_die_without_a_line_but_with_a_note(self):
        run_lines = Run(self, PATHS.flower_copies, "namelessFlower")
        self.assertEqual(run_lines.segment("}"), ["#2 dies: copyOfNameless", "#1 dies: nameless"])


class ChartsTest(unittest.TestCase):
    def test_committed_charts_are_what_the_tool_makes(self):
        command = [sys.executable, PATHS.doc_charts, "--gdb", PATHS.gdb, "--compare"]
        command += [PATHS.rational_demo, PATHS.friend_demo, golden("rational-demo.1234.input"), PATHS.charts]
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_a_chart_has_a_bar_per_object_heap_values_apart_and_an_arrow_per_copy(self):
        cases = [
            (PATHS.rational_demo, "testConstructors"),
            (PATHS.rational_demo, "testPlus"),
            (PATHS.flower_copies, "copyFlower"),
        ]
        for program, check in cases:
            with self.subTest(check=check), tempfile.TemporaryDirectory() as directory:
                command = (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--charts", directory, program, check)
                status, out, _ = run(command)
                self.assertEqual(status, 0)
                births = [BORN.match(line) for line in out.decode().split("\n") if BORN.match(line)]
                svg = ElementTree.parse(os.path.join(directory, f"{check}.svg")).getroot()
                classes = [element.get("class", "") for element in svg.iter()]
                self.assertEqual(sum(1 for name in classes if name.startswith("life ")), len(births))
                self.assertEqual(classes.count("life heap"), sum(1 for birth in births if "heap" in birth.group(2)))
                self.assertEqual(classes.count("copy"), sum(1 for birth in births if birth.group(3)))
                self.assertNotRegex(ElementTree.tostring(svg, encoding="unicode"), "0x[0-9a-f]{6}")


    def test_rows_are_numbered_as_the_runs_lines_under_a_command_that_prints_them(self):
        with open(golden("rational-demo.1234.expected"), encoding="utf-8") as expected:
            full_run = expected.read().split("\n")
        with tempfile.TemporaryDirectory() as directory:
            command = (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--charts", directory, PATHS.rational_demo)
            status, _, _ = run(command, golden("rational-demo.1234.input"))
            self.assertEqual(status, 0)
            charts = {name[: -len(".svg")]: ElementTree.parse(os.path.join(directory, name)).getroot()
                      for name in os.listdir(directory)}
        numbered = {}
        for check, svg in charts.items():
            elements = list(svg.iter("{http://www.w3.org/2000/svg}text"))
            texts = [element.text or "" for element in elements]
            self.assertEqual(texts[1], "Each bar is one object, from the line of its construction to the line of "
                                       "its destruction.", check)
            # A row: its number (in grey), then its line.
            rows = [(int(number.text), line.text or "") for number, line in zip(elements, elements[1:])
                    if number.get("fill") == "#666"]
            for number, line in rows:
                self.assertEqual(line, full_run[number - 1], f"{check}, row {number}")
            numbered[check] = (texts[2], rows)
        # The guide says testPlus "prints lines 47-71".
        subtitle, rows = numbered["testPlus"]
        self.assertEqual((rows[0][0], rows[-1][0]), (47, 71))
        lines = [line for _, line in rows]
        # The subtitle, run from the source tree with this build's program, prints the chart's lines.
        words = subtitle.split(" ")
        self.assertEqual(words[0], "tools/annotate-run")
        self.assertEqual(os.path.basename(words[1]), "rational-demo")
        status, out, _ = annotate(PATHS.rational_demo, *words[2:])
        self.assertEqual(status, 0)
        self.assertEqual(stripped(out).decode().split("\n")[:-1], lines)


class PagesTest(unittest.TestCase):
    def test_committed_pages_are_what_the_tool_makes(self):
        command = [sys.executable, PATHS.doc_charts, "--pages", "--gdb", PATHS.gdb, "--compare"]
        command += [PATHS.rational_demo, PATHS.friend_demo, golden("rational-demo.1234.input"), PATHS.steps]
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_every_check_and_demonstration_has_a_page_of_at_most_200_kb(self):
        def listed(program):
            return [line.split()[0] for line in run((program, "--list"))[1].decode().splitlines()]

        wanted = {"rational-demo": listed(PATHS.rational_demo), "friend-demo": listed(PATHS.friend_demo)}
        self.assertEqual(len(wanted["rational-demo"]), 12)
        self.assertEqual(len(wanted["friend-demo"]), 3)
        for program, names in wanted.items():
            folder = os.path.join(PATHS.steps, program)
            self.assertEqual(sorted(os.listdir(folder)), sorted(f"{name}.html" for name in names))
            for name in names:
                self.assertLessEqual(os.path.getsize(os.path.join(folder, f"{name}.html")), 200 * 1024, name)

    def test_pages_option_writes_a_page_for_each_check_that_ran_with_its_chart(self):
        with tempfile.TemporaryDirectory() as directory:
            command = (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--pages", directory,
                       PATHS.rational_demo, "testSign", "testPlus")
            status, _, err = run(command)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(sorted(os.listdir(directory)), ["testPlus.html", "testSign.html"])
            with open(os.path.join(directory, "testPlus.html"), encoding="utf-8") as page:
                html = page.read()
        self.assertIn('data-rows-top="', html)  # the chart, for the cursor
        self.assertIn("r1+r2 =  FRIEND : rLeft + rRight = 1 / 5 + 3 / 7", html)


class ErrorTest(unittest.TestCase):
    def test_a_build_without_debug_information_is_refused(self):
        status, out, err = annotate(PATHS.no_debug)
        self.assertEqual((status, out), (125, b""))
        self.assertIn("Debug build", err)

    def test_the_programs_status_and_standard_error_come_through(self):
        status, out, err = annotate(PATHS.rational_demo, "testNothing")
        self.assertEqual((status, out), (2, b""))
        self.assertIn("rational-demo: no check or option 'testNothing'", err)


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


def expected(name):
    with open(os.path.join(PATHS.expected, name), "rb") as expected_file:
        return expected_file.read()


class LearnerTest(unittest.TestCase):
    """A learner's own class and statements, and a program without --list."""

    def test_every_shape_is_noted_as_expected(self):
        # Both compilers give these notes: each line is checked in learner-shapes.expected.
        status, out, err = annotate(PATHS.learner_shapes, *LEARNER_CHECKS)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.decode(), expected("learner-shapes.expected").decode())
        self.assertEqual(stripped(out), run((PATHS.learner_shapes, *LEARNER_CHECKS))[1])

    def test_a_program_without_list_is_main_and_gets_its_arguments_untouched(self):
        # clang gives the loop's closing brace a line of its own in the line table, where
        # the jump back to the condition is; gcc gives that jump the for line: two files.
        arguments = ("a b", "x\ny", "$HOME", "'quoted'")
        status, out, err = annotate(PATHS.plain_main, *arguments[:3])
        self.assertEqual((status, err), (3, ""))
        self.assertEqual(out.decode(), expected(f"plain-main.{PATHS.compiler}.expected").decode())
        many = tuple("x" * 4000 for _ in range(40))  # 160 kB of arguments
        status, out, _ = annotate(PATHS.plain_main, *arguments, *many)
        self.assertEqual(status, 3)
        self.assertEqual(stripped(out), run((PATHS.plain_main, *arguments, *many))[1])

    def test_a_shell_in_the_environment_changes_nothing(self):
        command = (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, PATHS.plain_main, "a b")
        done = subprocess.run(command, env=dict(os.environ, SHELL="/usr/bin/tclsh"), capture_output=True, check=False)
        self.assertEqual((done.returncode, done.stderr), (3, b""))
        self.assertIn(b"\n[a b]\n", done.stdout)

    def test_fields_are_noted_on_request(self):
        status, out, _ = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--fields", PATHS.learner_shapes,
                              "specialMembers"))
        self.assertEqual(status, 0)
        notes = [line for line in out.decode().split("\n") if line.startswith("#") and "{" in line]
        self.assertEqual(
            notes,
            [
                "#1 born: a = {value = 1}",
                "#2 born: b, copy of #1 = {value = 1}",
                "#3 born: c, moved from #1 = {value = 1}",
                "#2 = #3 (copy assignment) = {value = 1}",
                "#4 born: temporary = {value = 4}",
                "#3 = #4 (move assignment) = {value = 4}",
                "#4 dies: temporary = {value = 0}",
                "#3 dies: c = {value = 4}",
                "#2 dies: b = {value = 1}",
                "#1 dies: a = {value = 0}",
            ],
        )

    def test_only_the_named_class_is_traced(self):
        status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--class", "Box", PATHS.plain_main))
        self.assertEqual((status, out, err), (125, b"", "annotate-run: no class Box in the program's own sources\n"))
        status, out, _ = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--class", "Counter", PATHS.plain_main))
        self.assertEqual((status, out.count(b"#1 born: counter")), (0, 1))
        # Named by its name without its namespace, Box is the class that is traced anyway.
        named = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--class", "Box", PATHS.learner_shapes,
                     "pointers"))
        self.assertEqual(named, annotate(PATHS.learner_shapes, "pointers"))
        # A class template's name stands for its instances; Box is then not traced.
        status, out, _ = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--class", "Holder", PATHS.learner_shapes,
                              "classTemplate", "pointers"))
        self.assertEqual(status, 0)
        self.assertEqual([line for line in out.decode().split("\n") if BORN.match(line)],
                         ["#1 born: whole", "#2 born: half"])

    def test_each_run_of_a_check_has_its_header_and_numbers(self):
        run_lines = Run(self, PATHS.rational_demo, "testSign", "testSign")
        headers = [line for line in run_lines.lines if line.startswith("# ==")]
        self.assertEqual(headers, ["# == testSign ==", "# == testSign (run 2) =="])
        second = run_lines.lines[run_lines.lines.index(headers[1]) :]
        self.assertEqual([BORN.match(line).group(1) for line in second if BORN.match(line)], ["1", "2", "3", "4"])

    def test_charts_of_two_runs_are_apart(self):
        with tempfile.TemporaryDirectory() as directory:
            command = (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--charts", directory, PATHS.rational_demo,
                       "testSign", "testPlus", "testSign")
            self.assertEqual(run(command)[0], 0)
            self.assertEqual(sorted(os.listdir(directory)), ["testPlus.svg", "testSign-run2.svg", "testSign.svg"])
            with open(os.path.join(directory, "testSign.svg"), encoding="utf-8") as first, \
                    open(os.path.join(directory, "testSign-run2.svg"), encoding="utf-8") as second:
                charts = [first.read(), second.read()]
            # The rows are numbered as the lines of this run: testSign's 10, testPlus's 25, testSign's 10 again.
            row_number = re.compile(r'(fill="#666">) *(\d+)(</text>)')
            numbers = [[int(match.group(2)) for match in row_number.finditer(chart)] for chart in charts]
            self.assertEqual(numbers, [list(range(1, 11)), list(range(36, 46))])
            unnumbered = [row_number.sub(r"\1\3", chart) for chart in charts]
            self.assertEqual(unnumbered[0], unnumbered[1])

    def test_text_the_statement_before_wrote_is_told_apart(self):
        lines = Run(self, PATHS.rational_demo, "testEqual").lines
        index = lines.index("# tests.cpp:124  }")
        self.assertEqual(lines[index - 1], '# (the next line begins with "4", which tests.cpp:123 wrote)')
        self.assertEqual(lines[index + 1], "4 destructor Rational for 4/9")

    def test_the_closing_line_has_its_note(self):
        lines = Run(self, PATHS.friend_demo, input_path=golden("friend-demo.input")).lines
        self.assertRegex(lines[-2], r'^# test\.cpp:\d+  std::cout << " good job! " << std::endl;$')
        self.assertEqual(lines[-1], " good job! ")


class EventsTest(unittest.TestCase):
    """The document --events writes has the keys events.md lists, with their meaning."""

    KEYS = {
        "section": {"name", "run"},
        "statement": {"file", "line", "last_line", "text", "function", "depth", "continued", "fields"},
        "born": {"object", "start", "constructor", "signature", "fields"},
        "dies": {"object", "start", "fields", "where"},
        "assigned": {"object", "source", "how", "start", "fields"},
        "write": {"start", "function", "file", "line"},
    }
    OBJECT_KEYS = {"class", "section", "number", "names", "role", "storage", "copy_of", "moved_from"}

    def document(self, program, *arguments):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "events.json")
            status, out, _ = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--events", path, program,
                                  *arguments))
            self.assertEqual(status, 0)
            with open(path, encoding="utf-8") as events:
                return json.load(events), stripped(out)

    def test_every_event_has_its_keys(self):
        trace, output = self.document(PATHS.learner_shapes, *LEARNER_CHECKS)
        kinds = set()
        for event in trace["events"]:
            kinds.add(event["kind"])
            self.assertLessEqual({"kind", "at", "section"} | self.KEYS[event["kind"]], set(event), event)
            self.assertLessEqual(event.get("start", event["at"]), event["at"])
            if "file" in event:
                self.assertIn(event["file"], trace["sources"])
        self.assertEqual(kinds, set(self.KEYS))
        for described in trace["objects"].values():
            self.assertLessEqual(self.OBJECT_KEYS, set(described))
        self.assertLessEqual(trace["events"][-1]["at"], len(output))

    def test_objects_and_their_events_mean_what_the_page_says(self):
        trace, output = self.document(PATHS.learner_shapes, "specialMembers", "staticLocal", "pointers")
        objects = trace["objects"]
        born = {str(event["object"]): event for event in trace["events"] if event["kind"] == "born"}
        # (section, number, names, role, storage, constructor, copy_of, moved_from, what its constructor wrote)
        self.assertEqual(
            [
                (o["section"], o["number"], o["names"], o["role"], o["storage"], born[uid]["constructor"],
                 o["copy_of"], o["moved_from"], output[born[uid]["start"] : born[uid]["at"]].decode())
                for uid, o in objects.items()
            ],
            [
                (0, 1, ["a"], "variable", "stack", "other", None, None, "Box(1)\n"),
                (0, 2, ["b"], "variable", "stack", "copy", 1, None, "copy Box(1)\n"),
                (0, 3, ["c"], "variable", "stack", "move", None, 1, "move Box(1)\n"),
                (0, 4, [], "temporary", "stack", "other", None, None, "Box(4)\n"),
                (1, 1, ["kept"], "static", "static", "other", None, None, "Box(11)\n"),
                (2, 1, ["heap value of a"], "heap value", "heap", "other", None, None, "Box(13)\n"),
                (2, 2, ["heap value of b"], "heap value", "heap", "other", None, None, "Box(14)\n"),
            ],
        )
        deaths = {event["object"]: event["where"] for event in trace["events"] if event["kind"] == "dies"}
        self.assertEqual(deaths, {4: "section", 3: "section", 2: "section", 1: "section", 5: "exit", 6: "section",
                                  7: "section"})
        assigned = [(e["object"], e["source"], e["how"], e["fields"]) for e in trace["events"]
                    if e["kind"] == "assigned"]
        self.assertEqual(assigned, [(2, 3, "copy", {"value": "1"}), (3, 4, "move", {"value": "4"})])
        sections = [(e["name"], e["run"]) for e in trace["events"] if e["kind"] == "section"]
        self.assertEqual(sections, [("specialMembers", 1), ("staticLocal", 1), ("pointers", 1)])

    def test_a_statement_carries_its_lines_depth_and_the_live_objects_fields(self):
        trace, _ = self.document(PATHS.learner_shapes, "multiLine")
        statements = [e for e in trace["events"] if e["kind"] == "statement"]
        self.assertEqual(
            [(s["line"], s["last_line"], s["text"], s["function"], s["fields"]) for s in statements],
            [
                (65, 66, "Box a(\n        5);", "multiLine", {}),
                (67, 68, "show(\n        a);", "multiLine", {"1": {"value": "5"}}),
                (69, 69, "}", "multiLine", {"1": {"value": "5"}}),
            ],
        )
        self.assertEqual(len({s["depth"] for s in statements}), 1)
        writes = [(e["function"], e["file"]) for e in trace["events"] if e["kind"] == "write"]
        self.assertIn(("show", "learner_shapes.cpp"), writes)
        self.assertIn(("Box::Box", "learner_shapes.cpp"), writes)


class WritesTest(unittest.TestCase):
    """Every write to standard output is told with the statement that made it, whichever
    function of the C or C++ library it went through."""

    def test_each_write_is_told_with_its_statement_and_all_bytes_are_told(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "events.json")
            status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--events", path,
                                    PATHS.output_calls))
            self.assertEqual((status, err), (0, "cerr\n"))
            with open(path, encoding="utf-8") as events:
                trace = json.load(events)
        output = stripped(out)
        self.assertEqual(output, run((PATHS.output_calls,))[1], "the program's output and errno as without the tool")
        self.assertTrue(output.endswith(b"errno 0 1 6 -1\n"), output)
        writes = [event for event in trace["events"] if event["kind"] == "write"]
        self.assertEqual(writes[0]["start"], 0)
        for earlier, later in zip(writes, writes[1:]):
            self.assertEqual(earlier["at"], later["start"], "each byte in one write, none left out")
        self.assertEqual(writes[-1]["at"], len(output))
        source = trace["sources"]["output_calls.cpp"]
        # A word the program writes stands in its statement's line as a string literal; the
        # newlines written alone, the '!' and the last line's numbers have no word.
        told = []
        for write in writes:
            text = output[write["start"] : write["at"]].decode().strip()
            line = source[write["line"] - 1]
            if text and text[0].isalpha() and not text.startswith("errno"):
                self.assertIn(f'"{text.split()[0]}', line, (text, write))
                told.append((text.split()[0], write["function"]))
            elif text == "!":
                self.assertIn("'!'", line)
        self.assertEqual(
            told,
            [("cout", "main"), ("endl", "main"), ("printf", "main"), ("puts", "main"),
             ("fputs", "writeThroughAFunction"), ("fwrite", "main"), ("fprintf", "main"), ("dprintf", "main"),
             ("write", "main")],
        )


class SanitizedTest(unittest.TestCase):
    """A build with AddressSanitizer, whose runtime must come first among the program's
    libraries, is traced with the tool's library preloaded before it."""

    def test_a_build_with_address_sanitizer_is_traced(self):
        # LeakSanitizer cannot run under a debugger (it uses ptrace itself).
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        command = [sys.executable, PATHS.tool, "--gdb", PATHS.gdb, PATHS.asan_program, "a b"]
        done = subprocess.run(command, env=environment, capture_output=True, check=False)
        self.assertEqual((done.returncode, done.stderr), (3, b""))
        plain = subprocess.run([PATHS.asan_program, "a b"], env=environment, capture_output=True, check=False)
        self.assertEqual(stripped(done.stdout), plain.stdout)
        self.assertIn(b"\n#1 dies: counter\n", done.stdout)


def tool_in(directory, *arguments, **popen):
    """annotate-run with its temporary files in directory."""
    environment = dict(os.environ, TMPDIR=directory)
    command = [sys.executable, PATHS.tool, "--gdb", PATHS.gdb, *arguments]
    return subprocess.Popen(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)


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


class FailureTest(unittest.TestCase):
    """The tool's own failures: status 125 and the reason, the program stopped, nothing left behind."""

    def compile(self, directory, source_text):
        source = os.path.join(directory, "program.cpp")
        with open(source, "w", encoding="utf-8") as out:
            out.write(source_text)
        program = os.path.join(directory, "program")
        subprocess.run([PATHS.cxx, "-O0", "-g", "-o", program, source], check=True)
        return source, program

    def test_an_optimised_build_is_refused(self):
        # The fixture is built with the preset's flags (clang-annotate records them); the
        # program built here has its options recorded by g++ only, so that with clang++
        # the tool must tell from the code itself.
        status, out, err = annotate(PATHS.optimised)
        self.assertEqual((status, out), (125, b""))
        self.assertIn("is optimised: annotate-run needs a Debug build (-O0 -g)", err)
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "program.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write("#include <cstdio>\nint main() {\n    std::puts(\"optimised\");\n}\n")
            program = os.path.join(directory, "program")
            subprocess.run([PATHS.cxx, "-O2", "-g", "-o", program, source], check=True)
            status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program))
        self.assertEqual((status, out), (125, b""))
        self.assertIn("program.cpp is optimised", err)

    def test_a_source_changed_after_the_build_is_refused(self):
        text = '#include <cstdio>\nint main() {\n    std::puts("one");\n    std::puts("two");\n}\n'
        with tempfile.TemporaryDirectory() as directory:
            source, program = self.compile(directory, text)
            os.utime(source, (os.path.getmtime(program) + 10,) * 2)
            status, _, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program))
            self.assertEqual(status, 125)
            self.assertIn("program.cpp is newer than", err)
            self.assertIn("rebuild", err)
            with open(source, "w", encoding="utf-8") as out:
                out.write(text.replace('    std::puts("one");\n', "\n"))
            os.utime(source, (os.path.getmtime(program) - 10,) * 2)
            status, _, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program, "again"))
            self.assertEqual(status, 125)
            self.assertIn("no longer matches the program (its line 3 has no code", err)

    def test_a_missing_source_is_told(self):
        with tempfile.TemporaryDirectory() as directory:
            source, program = self.compile(directory, "int main() {\n    return 0;\n}\n")
            os.remove(source)
            status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program))
        self.assertEqual((status, out), (125, b""))
        self.assertIn(f"annotate-run: cannot read {source}, a source of the program: No such file or directory", err)

    def test_a_failing_callback_stops_the_program_and_reports_its_traceback(self):
        # The tracer as annotate-run runs it, with a statement callback made to fail.
        tools = os.path.join(os.path.dirname(os.path.abspath(PATHS.tool)), "annotate")
        sys.path.insert(0, tools)
        import run as tool_run  # pylint: disable=import-outside-toplevel

        with tempfile.TemporaryDirectory() as directory:
            failing = os.path.join(directory, "failing.py")
            with open(failing, "w", encoding="utf-8") as out:
                out.write("def failing(*_):\n    raise ValueError('a callback failed here')\n"
                          "import statement_notes\nstatement_notes.StatementNotes.event = failing\n")
            command, environment, paths = tool_run.debugger_run(PATHS.gdb, PATHS.learner_shapes, [], [], directory,
                                                                scripts=[failing])
            done = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True, check=False)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(paths["events.json"], encoding="utf-8") as events:
                result = json.load(events)
            with open(paths["output"], "rb") as output:
                written = output.read()
        self.assertEqual(result["error"], "a callback failed while tracing the program")
        self.assertIn("ValueError: a callback failed here", result["traceback"])
        self.assertEqual(written, b"", "the program was stopped at its first statement")

    def test_the_helpers_build_without_a_warning(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(PATHS.tool)), "annotate"))
        import native  # pylint: disable=import-outside-toplevel

        compiler = {"GNU": "gcc", "Clang": "clang"}[PATHS.compiler]
        with tempfile.TemporaryDirectory() as directory:
            built = os.path.join(directory, "built")
            warnings = native.build([compiler], built)
            self.assertEqual(sorted(os.listdir(built)), ["launcher", "write_recorder.so"])
        self.assertEqual(warnings, "")

    def test_helpers_that_cannot_be_built_are_told(self):
        cases = (
            ({"CC": "/nonexistent/cc"}, "no C compiler /nonexistent/cc to build its helpers (from $CC)"),
            ({"CC": "false"}, "cannot build its helper launcher.c with false"),
            ({"XDG_CACHE_HOME": "{directory}/a cache"}, "LD_PRELOAD cannot name a path with a space or a colon"),
            ({"XDG_CACHE_HOME": "{directory}/file/cache"}, "Not a directory (XDG_CACHE_HOME names the folder"),
        )
        for changes, told in cases:
            with self.subTest(**changes), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "file"), "w", encoding="utf-8"):
                    pass
                environment = dict(os.environ, XDG_CACHE_HOME=os.path.join(directory, "cache"))
                environment.update({name: value.format(directory=directory) for name, value in changes.items()})
                command = [sys.executable, PATHS.tool, "--gdb", PATHS.gdb, PATHS.plain_main]
                done = subprocess.run(command, env=environment, capture_output=True, check=False)
                self.assertEqual((done.returncode, done.stdout), (125, b""))
                self.assertIn(told, done.stderr.decode())

    def test_a_wrong_gdb_path_is_told_as_such(self):
        status, out, err = run((sys.executable, PATHS.tool, "--gdb", "/nonexistent/gdb", PATHS.plain_main))
        self.assertEqual((status, out, err), (125, b"", "annotate-run: --gdb /nonexistent/gdb: no program there\n"))

    def test_the_usage_line_makes_args_optional(self):
        status, out, _ = run((sys.executable, PATHS.tool, "--help"))
        self.assertEqual(status, 0)
        self.assertTrue(out.decode().startswith("usage: annotate-run [OPTION]... [--class NAME]... PROGRAM [ARGS...]"))

    def test_a_missing_python3_is_named(self):
        done = subprocess.run([PATHS.tool], env={"PATH": "/nonexistent"}, capture_output=True, check=False)
        self.assertEqual(done.returncode, 127)
        self.assertIn(b"python3", done.stderr)

    def test_a_timeout_stops_gdb_and_the_program_and_removes_the_files(self):
        with tempfile.TemporaryDirectory() as directory:
            # testStream waits for its input, which never comes.
            tool = tool_in(directory, "--timeout", "3", PATHS.rational_demo, "testStream", stdin=subprocess.PIPE)
            tool.wait(timeout=60)
            out, err = tool.stdout.read(), tool.stderr.read()
            for stream in (tool.stdin, tool.stdout, tool.stderr):
                stream.close()
            self.assertEqual((tool.returncode, out), (125, b""))
            self.assertIn(b"took longer than 3 s", err)
            self.assertEqual((os.listdir(directory), processes_naming(directory)), ([], []))

    def test_sigterm_and_sigint_stop_gdb_and_the_program_and_remove_the_files(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as directory:
                tool = tool_in(directory, PATHS.rational_demo, "testStream", stdin=subprocess.PIPE)
                deadline = time.monotonic() + 30
                while not processes_naming(directory + "/annotate-run.") and time.monotonic() < deadline:
                    time.sleep(0.1)
                time.sleep(1)  # gdb is running the program, which waits for its input
                tool.send_signal(number)
                out, err = tool.communicate(timeout=60)
                self.assertEqual((tool.returncode, out), (128 + number, b""))
                self.assertIn(f"stopped by {number.name}".encode(), err)
                self.assertEqual((os.listdir(directory), processes_naming(directory)), ([], []))


def main():
    parser = argparse.ArgumentParser()
    options = ("tool", "gdb", "rational-demo", "friend-demo", "flower-copies", "no-debug", "golden", "charts", "steps")
    options += ("learner-shapes", "optimised", "plain-main", "output-calls", "asan-program", "expected", "compiler")
    options += ("cxx",)
    for option in options:
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--doc-charts", required=True)
    options, rest = parser.parse_known_args()
    vars(PATHS).update(vars(options))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
