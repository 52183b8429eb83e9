"""The charts (--charts) and step pages (--pages), and the committed ones in docs/."""

import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from harness import PATHS, run, annotate, stripped, golden, BORN, FLOWER_SECTIONS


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
                asked = FLOWER_SECTIONS if program == PATHS.flower_copies else ()
                command = (sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--charts", directory, *asked, program, check)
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


class ChartCommandTest(unittest.TestCase):
    """A chart's subtitle is the command that prints its lines: a learner's program as the user
    typed it, from wherever, with its sections and arguments."""

    def test_a_learners_chart_names_the_command_as_it_was_run(self):
        cases = [
            # (program, sections asked, its arguments, the chart, its subtitle)
            (PATHS.flower_copies, FLOWER_SECTIONS, ["copyFlower"], "copyFlower",
             "tools/annotate-run --section copyFlower --section namelessFlower ./flower-copies copyFlower"),
            (PATHS.plain_main, (), ["one word", "two"], "main", "tools/annotate-run ./plain-main 'one word' two"),
        ]
        for program, sections, arguments, name, subtitle in cases:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as directory:
                typed = "./" + os.path.basename(program)
                command = [sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--charts", directory, *sections, typed,
                           *arguments]
                done = subprocess.run(command, cwd=os.path.dirname(program), stdin=subprocess.DEVNULL,
                                      capture_output=True, check=False)
                self.assertIn(done.returncode, (0, 3), done.stderr)  # plain-main returns 3 when given arguments
                svg = ElementTree.parse(os.path.join(directory, f"{name}.svg")).getroot()
                texts = [element.text for element in svg.iter("{http://www.w3.org/2000/svg}text")]
                self.assertEqual(texts[2], subtitle)


class CommittedPagesTest(unittest.TestCase):
    """The committed step pages, made with the reasons (--why, which reads the sources with
    clang++), are what the tool makes now."""

    def test_committed_pages_are_what_the_tool_makes(self):
        command = [sys.executable, PATHS.doc_charts, "--pages", "--gdb", PATHS.gdb, "--compare"]
        command += [PATHS.rational_demo, PATHS.friend_demo, golden("rational-demo.1234.input"), PATHS.steps]
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        if PATHS.compiler == "GNU":
            self.assertEqual(done.returncode, 0, done.stderr)
            return
        # The pages are made with g++. In sameText(f1.getName(), f2.getName()) the order in which
        # the two arguments are evaluated is unspecified: g++ calls f2's getName first, clang++
        # f1's, so that page's call steps come in the other order. Every other page is the same.
        differing = [line.split()[-1] for line in done.stderr.splitlines() if line.strip().startswith("differs:")]
        self.assertIn(done.returncode, (0, 1), done.stderr)
        self.assertLessEqual(set(differing), {"friend-demo/friendGlobalFunction.html"}, done.stderr)
        if done.returncode == 1:
            self.assertTrue(differing, done.stderr)


class PagesTest(unittest.TestCase):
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
