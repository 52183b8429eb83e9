"""Where sections begin and end: at the C library's exit() and write() only, whatever the
program names its own functions (fixture library_names.cpp), and which functions are
sections, read inside the traced run."""

import json
import os
import tempfile
import unittest

from harness import PATHS, run, tool, stripped


def traced(*arguments):
    """(annotated output as lines, events document, status) of a run."""
    with tempfile.TemporaryDirectory() as directory:
        events_path = os.path.join(directory, "events.json")
        status, out, err = run(tool("--events", events_path, *arguments))
        with open(events_path, encoding="utf-8") as events:
            document = json.load(events)
    return out.decode().split("\n"), document, status, err


class LibraryNamesTest(unittest.TestCase):
    """A learner's Logger::write and Logger::exit are not the C library's write and exit."""

    def setUp(self):
        self.lines, self.document, self.status, self.err = traced(PATHS.library_names)

    def test_the_run_goes_on_as_the_program_does(self):
        self.assertEqual((self.status, self.err), (3, ""))
        self.assertEqual(stripped("\n".join(self.lines).encode()), run((PATHS.library_names,))[1])

    def test_a_method_named_exit_does_not_end_main(self):
        statements = [(event["text"], event["section"]) for event in self.document["events"]
                      if event["kind"] == "statement"]
        self.assertIn(('std::cout << "after log.exit\\n";', 0), statements)
        self.assertIn(("std::exit(status);", 0), statements)
        writers = [(event["function"], event["section"]) for event in self.document["events"]
                   if event["kind"] == "write"]
        self.assertEqual(list(dict.fromkeys(writers)), [("Item::Item", 0), ("Logger::write", 0), ("Logger::exit", 0),
                                                        ("main", 0), ("finish", 0), ("Item::~Item", None)])

    def test_exit_called_by_a_function_is_not_main_returning(self):
        deaths = [event for event in self.document["events"] if event["kind"] == "dies"]
        self.assertEqual([(event["where"], event.get("exit_from")) for event in deaths], [("exit", "finish")])
        self.assertEqual(self.lines[-2], "#1 dies: kept (born in main; after exit() in finish)")


class FoundSectionsTest(unittest.TestCase):
    """Sections are the demonstrations' checks, read from their table in the run; any other
    program, whatever its options, is main alone unless --section names functions."""

    def sections(self, *arguments):
        _, document, status, err = traced(*arguments)
        self.assertEqual((status, err), (0, ""))
        return [event["name"] for event in document["events"] if event["kind"] == "section"]

    def test_the_demonstrations_tables_are_read_in_the_run(self):
        self.assertEqual(self.sections(PATHS.friend_demo),
                         ["friendGlobalFunction", "friendMemberFunction", "friendClass"])
        self.assertEqual(self.sections(PATHS.rational_demo, "testPlus", "testSign"), ["testPlus", "testSign"])

    def test_a_program_with_a_table_of_its_own_is_main(self):
        # flower-copies has the demonstrations' --list and table, by another name.
        self.assertEqual(self.sections(PATHS.flower_copies), ["main"])
        self.assertEqual(self.sections("--section", "namelessFlower", PATHS.flower_copies), ["namelessFlower"])


def sections_noted(*arguments):
    """The annotated lines of each section of a run, in the order they ran."""
    status, out, err = run(tool(*arguments))
    assert (status, err) == (0, ""), (arguments, status, err)
    found = []
    for line in out.decode().splitlines():
        if line.startswith("# == "):  # "# == testSetGet ==", "# == testSetGet (run 2) =="
            found.append([])
        elif found:
            found[-1].append(line)
    return found


class SectionStatementsTest(unittest.TestCase):
    """A section's statements are noted in each run of its function: after other sections,
    again after them, and when another section calls it."""

    def test_a_check_run_again_after_another_is_noted_as_alone(self):
        first, other, again = sections_noted(PATHS.rational_demo, "testSetGet", "testPlus", "testSetGet")
        self.assertEqual(sections_noted(PATHS.rational_demo, "testSetGet"), [first])
        self.assertEqual(sections_noted(PATHS.rational_demo, "testPlus"), [other])
        self.assertEqual(again, first)
        self.assertIn("# tests.cpp:208  r.setNom(1);", first)

    def test_a_section_function_called_in_another_section_is_noted_as_any_function(self):
        alone = run(tool("--section", "testConstructors", PATHS.rational_demo, "testConstructors"))
        both = run(tool("--section", "testConstructors", "--section", "release", PATHS.rational_demo,
                        "testConstructors"))
        self.assertEqual(both, alone)
        self.assertIn(b"# tests.cpp:19  delete pr;", both[1])


class UnknownSectionTest(unittest.TestCase):
    """--section naming no function of the program's own says so, not that the build lacks
    debug information, with the program's own names near the one given."""

    def test_the_message_names_the_missing_function_and_the_near_ones(self):
        cases = [
            # (program, --section, what annotate-run says)
            (PATHS.learner_shapes, "nosuch", "--section nosuch: the program has no function nosuch\n"),
            (PATHS.learner_shapes, "growingVectr",
             "--section growingVectr: the program has no function growingVectr; did you mean growingVector?\n"),
            # Only the C++ library has a function of that name (std::unique_ptr's).
            (PATHS.plain_main, "release", "--section release: the program has no function release\n"),
            (PATHS.plain_main, "mian", "--section mian: the program has no function mian; did you mean main?\n"),
        ]
        for program, section, told in cases:
            with self.subTest(section=section):
                status, out, err = run(tool("--section", section, program))
                self.assertEqual((status, out, err), (125, b"", f"annotate-run: {told}"))
