"""Tests of tools/annotate/report/pages.py on a small events document made by hand
(fixture.events.json, fixture.output): two sections, testFirst, which writes two
lines at once, and testPlus, with a construction, a label, a copy for a call,
an addition, an assignment and the deaths at the end.

  test_pages.py --tools tools/annotate --fixture DIR [TestCase...]
"""

import argparse
import json
import os
import re
import sys
import tempfile
import unittest

PATHS = argparse.Namespace()


def fixture():
    with open(os.path.join(PATHS.fixture, "fixture.events.json"), encoding="utf-8") as events:
        document = json.load(events)
    with open(os.path.join(PATHS.fixture, "fixture.output"), "rb") as output:
        return document, output.read()


def section_data(name):
    document, output = fixture()
    for index, section, events in pages.sections_of(document):
        if section["name"] == name:
            return pages.page_data(document, output, index, section, events, "rational-demo")
    raise AssertionError(f"no section {name}")


def written(data, step):
    return data["output"][step["start"] : step["at"]]


class StepsTest(unittest.TestCase):
    def test_each_section_holds_its_own_output_only(self):
        _, output = fixture()
        first, plus = section_data("testFirst"), section_data("testPlus")
        self.assertEqual(first["output"], "first\nsecond\n")
        self.assertEqual((first["output"] + plus["output"]).encode(), output)

    def test_every_line_of_the_output_ends_on_a_step_of_its_own(self):
        for name in ("testFirst", "testPlus"):
            data = section_data(name)
            ends = [match.end() for match in re.finditer("\n", data["output"])]
            self.assertTrue(set(ends) <= {step["at"] for step in data["steps"]}, name)

    def test_one_write_of_two_lines_is_two_steps(self):
        writes = [written(section_data("testFirst"), step) for step in section_data("testFirst")["steps"]]
        self.assertEqual([text for text in writes if text], ["first\n", "second\n"])

    def test_the_writes_of_one_trace_line_are_one_step_and_a_label_another(self):
        data = section_data("testPlus")
        writes = [written(data, step) for step in data["steps"] if step["kind"] == "write"]
        # The constructor writes its line from two statements, in five writes.
        self.assertEqual(writes[0], " constructor by parameters Rational : 1 / 5\n")
        self.assertEqual(writes[1:3], [" r1 = ", " copy constructor Rational from 1/5\n"])
        self.assertEqual("".join(writes), data["output"])

    def test_objects_are_numbered_within_their_section_with_copies_by_number(self):
        data = section_data("testPlus")
        objects = {number: (described["names"], described["role"], described["copy_of"])
                   for number, described in data["objects"].items()}
        self.assertEqual(objects, {
            "1": (["r1"], "variable", None),
            "2": (["parameter r of printRational"], "parameter", 1),
            "3": (["r2"], "variable", 1),
            "4": ([], "temporary", None),
        })
        for number, described in data["objects"].items():
            birth = data["steps"][described["birth"] - 1]
            self.assertEqual((birth["kind"], birth["object"]), ("born", int(number)))

    def test_an_object_of_another_section_is_no_object_of_this_one(self):
        document, output = fixture()
        document["objects"]["11"]["section"] = 0  # r1, as if an earlier section had made it
        index, section, events = pages.sections_of(document)[1]
        data = pages.page_data(document, output, index, section, events, "rational-demo")
        self.assertEqual(sorted(data["objects"]), ["2", "3", "4"])
        self.assertFalse(any(step.get("object", 0) is None for step in data["steps"]))
        self.assertEqual(data["output"].encode(), output[len(b"first\nsecond\n") :])

    def test_fields_are_given_by_number(self):
        data = section_data("testPlus")
        assigned = next(step for step in data["steps"] if step["kind"] == "assigned")
        self.assertEqual((assigned["object"], assigned["source"]), (3, 4))
        self.assertEqual(assigned["fields"], {"3": {"nom": "2", "denom": "5"}})
        last_statement = [step for step in data["steps"] if step["kind"] == "statement"][-1]
        self.assertEqual(set(last_statement["fields"]), {"1", "3"})


class FramesTest(unittest.TestCase):
    def frames(self, data, text):
        """The frames of the step that wrote text, as (function, its first line, current lines)."""
        step = next(step for step in data["steps"] if written(data, step) == text)
        return [(data["functions"][index]["name"], data["functions"][index]["first"], line, last)
                for index, line, last in step["frames"]]

    def test_a_member_that_writes_is_shown_inside_the_statement_that_called_it(self):
        data = section_data("testPlus")
        self.assertEqual(self.frames(data, " copy constructor Rational from 1/5\n")[0][:1], ("testPlus",))
        self.assertEqual(
            self.frames(data, " constructor by parameters Rational : 1 / 5\n"),
            [("testPlus", 11, 12, 12), ("Rational::Rational", 3, 4, 5)],
        )

    def test_two_constructors_of_one_name_are_two_definitions(self):
        data = section_data("testPlus")
        shown = [(function["name"], function["first"], len(function["lines"])) for function in data["functions"]]
        self.assertIn(("Rational::Rational", 3, 4), shown)
        self.assertIn(("Rational::Rational", 7, 3), shown)
        self.assertIn(("Rational::~Rational", 11, 1), shown)  # a definition on one line

    def test_a_called_function_with_statements_of_its_own_is_a_deeper_frame(self):
        data = section_data("testPlus")
        self.assertEqual(self.frames(data, "1 / 5\n"), [("testPlus", 11, 14, 14), ("printRational", 3, 4, 4)])


class QuestionsTest(unittest.TestCase):
    def test_each_trace_line_is_asked_with_the_member_that_writes_it(self):
        data = section_data("testPlus")
        asked = [(written(data, step), step["ask"]["answer"]) for step in data["steps"] if "ask" in step]
        self.assertEqual(asked, [
            (" constructor by parameters Rational : 1 / 5\n", "constructor Rational(int, int)"),
            (" copy constructor Rational from 1/5\n", "copy constructor of #1"),
            (" destructor Rational for 1/5\n", "destructor of #2"),
            (" copy constructor Rational from 1/5\n", "copy constructor of #1"),
            (" FRIEND : rLeft + rRight = 1 / 5 + 1 / 5\n", "operator+"),
            (" constructor by parameters Rational : 2 / 5\n", "constructor Rational(int, int)"),
            (" assignment\n", "Rational::operator="),
            (" destructor Rational for 2/5\n", "destructor of #4"),
            (" destructor Rational for 2/5\n", "destructor of #3"),
            (" destructor Rational for 1/5\n", "destructor of #1"),
        ])

    def test_the_choices_are_three_or_four_of_the_sections_own_one_of_them_right(self):
        data = section_data("testPlus")
        labels = {step["ask"]["answer"] for step in data["steps"] if "ask" in step}
        for number in data["objects"]:
            labels |= {f"copy constructor of #{number}", f"destructor of #{number}"}
        for step in (step for step in data["steps"] if "ask" in step):
            choices = step["ask"]["choices"]
            self.assertIn(len(choices), (3, 4))
            self.assertEqual(len(set(choices)), len(choices))
            self.assertIn(step["ask"]["answer"], choices)
            self.assertTrue(set(choices) <= labels)

    def test_a_section_without_trace_lines_asks_nothing(self):
        self.assertFalse(any("ask" in step for step in section_data("testFirst")["steps"]))


class PageTest(unittest.TestCase):
    def test_a_page_per_section_that_asks_for_nothing_beyond_itself(self):
        document, output = fixture()
        with tempfile.TemporaryDirectory() as directory:
            names = pages.write_pages(document, output, directory, "rational-demo", {"testPlus": "<svg></svg>"})
            self.assertEqual(names, ["testFirst.html", "testPlus.html"])
            with open(os.path.join(directory, "testPlus.html"), encoding="utf-8") as page:
                html = page.read()
        self.assertNotRegex(html, r"(src|href)=\"(?!#)")  # no script, style, font or image from elsewhere
        self.assertNotRegex(html, r"https?://(?!www\.w3\.org/2000/svg)")
        self.assertIn("<svg></svg>", html)

    def test_text_that_would_end_the_data_script_is_escaped(self):
        document, output = fixture()
        document["sources"]["tests.cpp"][11] = '    Rational r1(1, 5);  // "</script><b>"'
        with tempfile.TemporaryDirectory() as directory:
            pages.write_pages(document, output, directory, "rational-demo")
            with open(os.path.join(directory, "testPlus.html"), encoding="utf-8") as page:
                html = page.read()
        data = re.search(r'<script type="application/json" id="steps">(.*?)</script>', html, re.S).group(1)
        self.assertIn('"</script><b>"', json.loads(data)["functions"][0]["lines"][1])

    def test_a_section_of_the_guide_is_found_by_the_name_in_its_heading(self):
        with tempfile.TemporaryDirectory() as directory:
            guide = os.path.join(directory, "guide.md")
            with open(guide, "w", encoding="utf-8") as out:
                out.write("# Guide\n\n### 5. `testPlus`: three additions, chosen by their operands\n\n`testFirst` x\n")
            anchor = "5-testplus-three-additions-chosen-by-their-operands"
            self.assertEqual(pages.guide_sections(guide), {"testPlus": anchor})
            document, output = fixture()
            pages.write_pages(document, output, os.path.join(directory, "steps"), "rational-demo", guide_path=guide)
            with open(os.path.join(directory, "steps", "testPlus.html"), encoding="utf-8") as page:
                self.assertIn('"guide":"../guide.html#5-testplus-three-additions-chosen-by-their-operands"', page.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--fixture", required=True)
    options, rest = parser.parse_known_args()
    PATHS.__dict__.update(vars(options))
    sys.path.insert(0, options.tools)
    sys.dont_write_bytecode = True
    global pages  # pylint: disable=global-statement,invalid-name
    from report import pages  # noqa: E402,F401  (from --tools)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
