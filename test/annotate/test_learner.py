"""A learner's own class and statements, and a program without --list."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

from harness import PATHS, run, annotate, stripped, Run, golden, expected, BORN, LEARNER_CHECKS, learner_shapes


class LearnerTest(unittest.TestCase):
    """A learner's own class and statements, and a program without --list."""

    def test_every_shape_is_noted_as_expected(self):
        # Both compilers give these notes: each line is checked in learner-shapes.expected.
        status, out, err = run(learner_shapes(*LEARNER_CHECKS))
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
        status, out, _ = run(learner_shapes("specialMembers", options=("--fields",)))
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
        named = run(learner_shapes("pointers", options=("--class", "Box")))
        self.assertEqual(named, run(learner_shapes("pointers")))
        # A class template's name stands for its instances; Box is then not traced.
        status, out, _ = run(learner_shapes("classTemplate", "pointers", options=("--class", "Holder")))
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
