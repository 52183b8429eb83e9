"""Tests of tools/annotate/report/pages.py on a small events document made by hand
(fixture.events.json, fixture.output): three sections, testFirst, which writes two
lines at once; testPlus, with a construction, a label, a copy for a call,
an addition, an assignment and the deaths at the end, as a tracer without the
keys `frames`, `call`, `return` and `source_fields` writes them (but for the
addition, which has them); and testSet, all with them: a setter that writes
nothing, a move, an assignment from the moved-from object.

  test_pages.py --tools tools/annotate --fixture DIR [TestCase...]
"""

import argparse
import json
import os
import re
import sys
import tempfile
import unittest
from xml.etree import ElementTree

SVG = "{http://www.w3.org/2000/svg}"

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
    def test_offsets_count_characters_where_the_output_is_not_ascii(self):
        # testFirst's two lines with a letter of two bytes each: the events' offsets, in bytes,
        # move on, and the page, which counts characters, must cut each step's text as before.
        document, output = fixture()

        def widened(text):
            return text.replace(b"first", "f\u00efrst".encode()).replace(b"second", "s\u00e9cond".encode())

        for event in document["events"]:
            for key in ("at", "start"):
                if key in event:
                    event[key] = len(widened(output[: event[key]]))
        wider = widened(output)
        for index, section, events in pages.sections_of(document):
            data = pages.page_data(document, wider, index, section, events, "rational-demo")
            plain = section_data(section["name"])
            expected = [written(plain, step) for step in plain["steps"]]
            if section["name"] == "testFirst":
                expected = [text.replace("first", "f\u00efrst").replace("second", "s\u00e9cond") for text in expected]
            self.assertEqual([written(data, step) for step in data["steps"]], expected, section["name"])

    def test_each_section_holds_its_own_output_only(self):
        _, output = fixture()
        first, plus, set_ = section_data("testFirst"), section_data("testPlus"), section_data("testSet")
        self.assertEqual(first["output"], "first\nsecond\n")
        self.assertEqual((first["output"] + plus["output"] + set_["output"]).encode(), output)
        # Numbered as the run's lines, like the chart's rows.
        self.assertEqual([data["first_line"] for data in (first, plus, set_)], [1, 3, 14])

    def test_every_line_of_the_output_ends_on_a_step_of_its_own(self):
        for name in ("testFirst", "testPlus", "testSet"):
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
        self.assertEqual(data["output"].encode(), output[len(b"first\nsecond\n") : 354])

    def test_fields_are_given_by_number(self):
        data = section_data("testPlus")
        assigned = next(step for step in data["steps"] if step["kind"] == "assigned")
        self.assertEqual((assigned["object"], assigned["source"]), (3, 4))
        # The assigned object's new fields, and its source's as the assignment left them.
        self.assertEqual(assigned["fields"], {"3": {"nom": "2", "denom": "5"}, "4": {"nom": "2", "denom": "5"}})
        last_statement = [step for step in data["steps"] if step["kind"] == "statement"][-1]
        self.assertEqual(set(last_statement["fields"]), {"1", "3"})


class FieldsTest(unittest.TestCase):
    """The fields that each step reads, so that a page can show them at the step that changed them."""

    def step(self, data, kind, **keys):
        return next(step for step in data["steps"] if step["kind"] == kind and keys.items() <= step.items())

    def test_a_member_that_writes_nothing_is_a_step_with_the_fields_after_it(self):
        data = section_data("testSet")
        setter = self.step(data, "return", function="Rational::setNom(int)")
        self.assertEqual((setter["objects"], setter["fields"]), ([1], {"1": {"nom": "3", "denom": "5"}}))
        # The call that returned at once is one step, not two.
        self.assertFalse(any(step["kind"] == "call" for step in data["steps"]))

    def test_a_move_and_an_assignment_give_their_sources_fields(self):
        data = section_data("testSet")
        moved = self.step(data, "born", object=2)
        self.assertEqual(moved["fields"], {"2": {"nom": "3", "denom": "5"}, "1": {"nom": "0", "denom": "1"}})
        assigned = self.step(data, "assigned", object=2)
        self.assertEqual(assigned["fields"], {"2": {"nom": "0", "denom": "1"}, "1": {"nom": "0", "denom": "1"}})

    def test_an_object_is_shown_from_the_first_step_of_its_constructor(self):
        for name, number, first_write in (
            ("testPlus", 1, " constructor by parameters Rational : 1 / 5\n"),
            ("testPlus", 4, " constructor by parameters Rational : 2 / 5\n"),
            ("testSet", 2, ""),  # a call of r.setNom(0) that writes nothing, then its line
        ):
            data = section_data(name)
            born = self.step(data, "born", object=number)
            self.assertEqual(written(data, data["steps"][born["building_from"] - 1]), first_write, (name, number))
        data = section_data("testSet")
        self.assertEqual(data["steps"][self.step(data, "born", object=2)["building_from"] - 1]["kind"], "return")

    def test_a_why_given_as_text_is_the_steps_why(self):
        data = section_data("testSet")
        self.assertEqual(self.step(data, "born", object=2)["why"],
                         "std::move(r) is an rvalue: the move constructor is chosen")
        self.assertNotIn("why", self.step(data, "born", object=1))

    def test_a_why_given_as_data_is_put_into_words_by_report_why(self):
        local = {"made": "local", "function": "pick"}
        self.assertEqual(pages.explained({"why": local}), "a local of pick, which returns a local without NRVO")
        self.assertEqual(pages.explained({"why": "as text"}), "as text")
        self.assertIsNone(pages.explained({}))

    def test_a_question_carries_the_why_of_the_assignment_it_asks_about(self):
        asked = [step["ask"] for step in section_data("testPlus")["steps"] if "ask" in step]
        self.assertEqual([ask.get("why") for ask in asked if ask["answer"] == "Rational::operator="],
                         ["r2 already exists: = assigns to it"])
        self.assertEqual(sum(1 for ask in asked if "why" in ask), 1)


class FramesTest(unittest.TestCase):
    def frames(self, data, text):
        """The frames of the step that wrote text, as (function, its first line, current lines)."""
        step = next(step for step in data["steps"] if written(data, step) == text)
        shown = [(data["functions"][frame["function"]], frame) for frame in step["frames"]]
        return [(function["name"], function["first"], frame["line"], frame["last_line"]) for function, frame in shown]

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

    def test_the_whole_call_path_from_the_events_frames(self):
        data = section_data("testPlus")
        self.assertEqual(
            self.frames(data, " constructor by parameters Rational : 2 / 5\n"),
            [("testPlus", 11, 16, 16), ("operator+(const Rational&, const Rational&)", 13, 16, 16),
             ("Rational::Rational", 3, 4, 5)],
        )
        # A member that writes nothing: the setter.
        data = section_data("testSet")
        setter = next(step for step in data["steps"] if step["kind"] == "return")
        names = [data["functions"][frame["function"]]["name"] for frame in setter["frames"]]
        self.assertEqual(names, ["testSet", "Rational::setNom(int)"])

    def test_a_called_function_with_statements_of_its_own_is_a_deeper_frame(self):
        data = section_data("testPlus")
        self.assertEqual(self.frames(data, "1 / 5\n"), [("testPlus", 11, 14, 14), ("printRational", 3, 4, 4)])


    def test_each_member_defined_in_its_class_is_a_definition_of_its_own(self):
        # Braces in strings, characters and comments are none; a member's braced initialiser
        # belongs to its head; a class, a namespace and an extern block hold definitions.
        source = [
            "namespace shapes {",                     # 1
            "class Box {",                            # 2
            "public:",                                # 3
            "    Box(int s)",                         # 4
            "        : size_{s}, text_{'{'} {",       # 5
            '        std::cout << "{ not a brace";',  # 6
            "    }",                                  # 7
            "    // a } in a comment",                # 8
            "    ~Box() { std::cout << '}'; }",       # 9
            "    template <typename T>",              # 10
            "    void put(T value)",                  # 11
            "    {",                                  # 12
            "        if (value) {",                   # 13
            "            /* } */ size_ = 1;",         # 14
            "        }",                              # 15
            "    }",                                  # 16
            "    int size_;",                         # 17
            "    char text_;",                        # 18
            "};",                                     # 19
            "}  // namespace shapes",                 # 20
            "#define BRACE {",                        # 21
            'extern "C" {',                           # 22
            "int f() { return 0; }",                  # 23
            "}",                                      # 24
        ]
        self.assertEqual(definitions.bodies(source), [(4, 7), (9, 9), (10, 16), (23, 23)])
        functions = pages.Functions({"box.cpp": source})
        for line, extent in ((4, (4, 7)), (6, (4, 7)), (9, (9, 9)), (14, (10, 16)), (16, (10, 16))):
            with self.subTest(line=line):
                self.assertEqual(functions.extent("box.cpp", line, line), extent)


class QuestionsTest(unittest.TestCase):
    def asked(self, name):
        data = section_data(name)
        return data, [(index, step) for index, step in enumerate(data["steps"]) if "ask" in step]

    def next_line(self, data, index):
        """The text of the first step from index on that writes."""
        return next(written(data, step) for step in data["steps"][index:] if step["kind"] == "write")

    def test_each_trace_line_is_asked_with_the_member_that_writes_it(self):
        data, asked = self.asked("testPlus")
        self.assertEqual([(self.next_line(data, index), step["ask"]["answer"]) for index, step in asked], [
            (" constructor by parameters Rational : 1 / 5\n", "constructor Rational(int, int)"),
            (" copy constructor Rational from 1/5\n", "copy constructor, copying #1"),
            (" destructor Rational for 1/5\n", "destructor, destroying #2"),
            (" copy constructor Rational from 1/5\n", "copy constructor, copying #1"),
            (" FRIEND : rLeft + rRight = 1 / 5 + 1 / 5\n", "operator+"),
            (" constructor by parameters Rational : 2 / 5\n", "constructor Rational(int, int)"),
            (" assignment\n", "Rational::operator="),
            (" destructor Rational for 2/5\n", "destructor, destroying #4"),
            (" destructor Rational for 2/5\n", "destructor, destroying #3"),
            (" destructor Rational for 1/5\n", "destructor, destroying #1"),
        ])
        _, asked = self.asked("testSet")
        self.assertIn("move constructor, moving from #1", [step["ask"]["answer"] for _, step in asked])

    def test_a_question_comes_before_the_step_that_enters_the_member(self):
        # The addition has its call: asked before it, the source pane does not show operator+.
        data, asked = self.asked("testPlus")
        index, step = next((index, step) for index, step in asked if step["ask"]["answer"] == "operator+")
        self.assertEqual(step["kind"], "call")
        names = [data["functions"][frame["function"]]["name"] for frame in data["steps"][index - 1]["frames"]]
        self.assertNotIn("operator+(const Rational&, const Rational&)", names)

    def test_the_sections_own_code_is_the_answer_where_it_writes(self):
        document, output = fixture()
        # As in a learner's program, whose main is in the class's file: testPlus's own label.
        for event in document["events"]:
            if event["kind"] == "write" and event["function"] == "testPlus":
                event["file"] = "rational.cpp"
        for index, section, events in pages.sections_of(document):
            if section["name"] == "testPlus":
                data = pages.page_data(document, output, index, section, events, "rational-demo")
        own = [step["ask"] for step in data["steps"] if "ask" in step and "own code" in step["ask"]["answer"]]
        self.assertTrue(own)
        for ask in own:
            self.assertEqual(ask["answer"], "no member: testPlus's own code")
            self.assertNotIn("testPlus", ask["choices"])

    def test_the_choices_name_only_objects_alive_at_that_step(self):
        for name in ("testPlus", "testSet"):
            data, asked = self.asked(name)
            alive = set()
            for index, step in enumerate(data["steps"]):
                if "ask" in step:
                    choices = step["ask"]["choices"]
                    self.assertTrue(2 <= len(choices) <= 4 and len(set(choices)) == len(choices), choices)
                    self.assertIn(step["ask"]["answer"], choices)
                    named = {int(number) for choice in choices for number in re.findall(r"#(\d+)", choice)}
                    self.assertTrue(named <= alive, (name, index, choices, alive))
                    self.assertNotIn("main", choices)
                if step["kind"] == "born":
                    alive.add(step["object"])
                elif step["kind"] == "dies":
                    alive.discard(step["object"])

    def test_a_copy_is_asked_against_the_other_live_objects_copies(self):
        data, asked = self.asked("testPlus")
        second_copy = [step["ask"]["choices"] for _, step in asked if step["ask"]["answer"].startswith("copy")][1]
        # r1 is alive; the parameter #2 is dead by then; r2 (#3) is the one being made.
        self.assertNotIn("copy constructor, copying #2", second_copy)
        self.assertNotIn("copy constructor, copying #3", second_copy)
        self.assertIn("constructor Rational(int, int)", second_copy)

    def test_the_right_answer_is_not_always_in_one_place(self):
        places = set()
        for name in ("testPlus", "testSet"):
            _, asked = self.asked(name)
            places |= {step["ask"]["choices"].index(step["ask"]["answer"]) for _, step in asked}
        self.assertGreater(len(places), 1)
        self.assertEqual(self.asked("testPlus")[1], self.asked("testPlus")[1])  # the same order on every run

    def test_a_section_without_trace_lines_asks_nothing(self):
        self.assertFalse(any("ask" in step for step in section_data("testFirst")["steps"]))


class FairQuestionsTest(unittest.TestCase):
    """No question of a committed page or of a fixture's page, the last included, can be
    answered by elimination alone. The rule: a wrong choice is plausible when a reader who
    has followed the page so far (its live objects, its earlier answers) cannot strike it
    out without a rule of C++, that is when every object it names is alive at the question
    (none gone, none yet to be made) and, if it is the section's own code, an earlier
    question of the page had that for its answer (else the reader has seen it offered and
    never right). Each question must offer at least two plausible wrong choices where the
    page has that many to offer; the last one, asked when few objects are left, at least
    as many as the page's median question."""

    OWN = re.compile(r"^no member: .*'s own code$")

    def committed(self):
        """(program, [(page name, its data)]) of each program's committed step pages."""
        steps = os.path.join(PATHS.fixture, "..", "..", "docs", "steps")
        for program in sorted(os.listdir(steps)):
            pages_of = []
            for name in sorted(os.listdir(os.path.join(steps, program))):
                with open(os.path.join(steps, program, name), encoding="utf-8") as page:
                    html = page.read()
                found = re.search(r'<script type="application/json" id="steps">(.*?)</script>', html, re.S)
                pages_of.append((f"{program}/{name}", json.loads(found.group(1))))
            yield program, pages_of

    def made(self):
        """(run name, [(page name, its data)]) of the hand-made fixture and of each learner run."""
        learner = os.path.join(PATHS.fixture, "learner")
        runs = [os.path.join(PATHS.fixture, "fixture.events.json")]
        runs += [os.path.join(learner, name) for name in sorted(os.listdir(learner)) if name.endswith(".events.json")]
        for path in runs:
            stem = path[: -len(".events.json")]
            with open(path, encoding="utf-8") as events:
                document = json.load(events)
            with open(stem + ".output", "rb") as output:
                run = output.read()
            stem = os.path.basename(stem)
            yield stem, [
                (f"{stem}/{section['name']}", pages.page_data(document, run, index, section, events_of, stem))
                for index, section, events_of in pages.sections_of(document)
            ]

    @staticmethod
    def asked(data):
        """(the question, the numbers of the objects alive at it) of each question of a page."""
        alive = set()
        for step in data["steps"]:
            if "ask" in step:
                yield step["ask"], set(alive)
            if step["kind"] == "born":
                alive.add(step["object"])
            elif step["kind"] == "dies":
                alive.discard(step["object"])

    def plausible(self, choice, alive, answered):
        if self.OWN.match(choice):
            return choice in answered
        return all(int(number) in alive for number in re.findall(r"#(\d+)", choice))

    def offerable(self, data, alive, answered):
        """Every label that the run could offer at a question, by the same rule: the members
        that answer some question of the page and name no object, and a copy (a move, where
        the page moves) and the destructor of each live object."""
        answers = {ask["answer"] for ask, _ in self.asked(data)}
        labels = {answer for answer in answers if "#" not in answer and not self.OWN.match(answer)}
        moves = any(answer.startswith("move constructor") for answer in answers)
        for number in alive:
            labels |= {f"copy constructor, copying #{number}", f"destructor, destroying #{number}"}
            if moves:
                labels.add(f"move constructor, moving from #{number}")
        return labels | (answered & {answer for answer in answers if self.OWN.match(answer)})

    def test_every_question_offers_two_plausible_wrong_choices_the_last_as_many_as_the_others(self):
        programs = list(self.committed()) + list(self.made())
        self.assertEqual(len(programs), 9)  # two programs, the fixture, six learner runs
        for _, program_pages in programs:
            for name, data in program_pages:
                counts = []
                answered = set()
                for ask, alive in self.asked(data):
                    wrong = [choice for choice in ask["choices"] if choice != ask["answer"]]
                    count = sum(1 for choice in wrong if self.plausible(choice, alive, answered))
                    could = len(self.offerable(data, alive, answered) - {ask["answer"]})
                    with self.subTest(page=name, answer=ask["answer"], choices=ask["choices"], alive=sorted(alive)):
                        self.assertGreaterEqual(count, min(2, could))
                    counts.append(count)
                    answered.add(ask["answer"])
                if len(counts) > 1:
                    others = sorted(counts[:-1])
                    with self.subTest(page=name, counts=counts):
                        self.assertGreaterEqual(counts[-1], others[len(others) // 2])


class ChartTest(unittest.TestCase):
    """The chart of the fixture's sections, as report/charts.py draws them."""

    def svg(self, name):
        document, output = fixture()
        with tempfile.TemporaryDirectory() as directory:
            charts.write_charts(document, output, directory, "rational-demo")
            return ElementTree.parse(os.path.join(directory, f"{name}.svg")).getroot()

    def test_each_bar_covers_its_construction_and_destructor_lines(self):
        svg = self.svg("testPlus")
        top, row = float(svg.get("data-rows-top")), float(svg.get("data-row-height"))
        bars = [element for element in svg.iter(SVG + "rect") if element.get("class", "").startswith("life ")]
        # Rows of testPlus from 0: r1 0-10, the parameter 1-3, r2 4-9, the sum 6-8.
        spans = [(0, 10), (1, 3), (4, 9), (6, 8)]
        self.assertEqual(len(bars), len(spans))
        for bar, (first, last) in zip(bars, spans):
            bar_top, bar_bottom = float(bar.get("y")), float(bar.get("y")) + float(bar.get("height"))
            self.assertTrue(top + first * row <= bar_top < top + (first + 0.5) * row, bar.get("y"))
            self.assertTrue(top + (last + 0.5) * row < bar_bottom <= top + (last + 1) * row, (last, bar_bottom))

    def test_moves_and_assignments_are_marked(self):
        svg = self.svg("testSet")
        classes = [element.get("class", "") for element in svg.iter()]
        self.assertEqual(classes.count("move"), 1)  # s from r
        self.assertEqual(classes.count("assignment copy"), 1)  # s = r
        self.assertEqual(classes.count("assign copy"), 1)  # its arrow from r
        self.assertEqual(self.svg("testPlus").findall(f".//{SVG}rect[@class='assignment copy']").__len__(), 1)


class PageTest(unittest.TestCase):
    def test_a_page_per_section_that_asks_for_nothing_beyond_itself(self):
        document, output = fixture()
        with tempfile.TemporaryDirectory() as directory:
            names = pages.write_pages(document, output, directory, "rational-demo", {"testPlus": "<svg></svg>"})
            self.assertEqual(names, ["testFirst.html", "testPlus.html", "testSet.html"])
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
    global pages, charts, definitions  # pylint: disable=global-statement,invalid-name
    from report import charts, definitions, pages  # noqa: E402,F401  (from --tools)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
