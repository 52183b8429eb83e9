"""Removing the notes gives the transcript back; every object has its birth and death
notes; each line belongs to the statement and object that the notes say."""

import os
import re
import unittest

from harness import PATHS, run, annotate, stripped, Run, golden, BORN, DIES, STATEMENT, CONSTRUCTION, DESTRUCTION, FLOWER_SECTIONS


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
            ((*FLOWER_SECTIONS, PATHS.flower_copies), os.devnull),
        ]:
            program = program if isinstance(program, tuple) else (program,)
            for check, lines in Run(self, *program, input_path=input_path).checks().items():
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
        run_lines = Run(self, *FLOWER_SECTIONS, PATHS.flower_copies, "copyFlower")
        self.assertEqual(run_lines.segment("Flower copy(original);"), ["copy constructor", "#2 born: copy, copy of #1"])
        self.assertEqual(run_lines.segment("std::cout << copy.getName() << std::endl;"), ["tulip"])
        self.assertEqual(
            run_lines.segment("}"),
            ["destructor of flower tulip", "#2 dies: copy", "destructor of flower lily", "#1 dies: original"],
        )

    def test_nameless_flowers_die_without_a_line_but_with_a_note(self):
        run_lines = Run(self, *FLOWER_SECTIONS, PATHS.flower_copies, "namelessFlower")
        self.assertEqual(run_lines.segment("}"), ["#2 dies: copyOfNameless", "#1 dies: nameless"])
