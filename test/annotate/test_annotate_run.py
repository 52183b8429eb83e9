"""Tests of tools/annotate-run on Debug builds of both programs and of the
flower-copies fixture.

  test_annotate_run.py --tool T --gdb G --doc-charts T --rational-demo P --friend-demo P
                       --flower-copies P --no-debug P --golden DIR --charts DIR [TestCase...]

Each TestCase runs as a test of its own in CTest.
"""

import argparse
import functools
import os
import re
import subprocess
import sys
import tempfile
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


def main():
    parser = argparse.ArgumentParser()
    options = ("tool", "gdb", "rational-demo", "friend-demo", "flower-copies", "no-debug", "golden", "charts", "steps")
    for option in options:
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--doc-charts", required=True)
    options, rest = parser.parse_known_args()
    vars(PATHS).update(vars(options))
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
