"""What pointers, references and vectors of traced objects refer to (a statement's
`pointers`), and what the program reads from standard input (`input`, each event's `read`),
in the events and on the step pages; fixture pointee_shapes.cpp."""

import json
import os
import tempfile
import unittest

from harness import PATHS, page_data, run, tool

SECTIONS = ("--section", "aliases", "--section", "readNumbers", "--section", "readC")


def traced(arguments, input_bytes=b""):
    """(the events document, {page name: its data}) of a run of the fixture."""
    with tempfile.TemporaryDirectory() as directory:
        events, pages, input_path = (os.path.join(directory, name) for name in ("events.json", "pages", "input"))
        with open(input_path, "wb") as input_file:
            input_file.write(input_bytes)
        command = tool("--events", events, "--pages", pages, *SECTIONS, PATHS.pointee_shapes, *arguments)
        status, _, err = run(command, input_path)
        if status != 0:
            raise AssertionError(err)
        with open(events, encoding="utf-8") as document:
            result = json.load(document)
        data = {}
        for name in os.listdir(pages):
            data[name] = page_data(os.path.join(pages, name))
    return result, data


def statement(document, text, occurrence=0):
    return [e for e in document["events"] if e["kind"] == "statement" and e["text"].startswith(text)][occurrence]


class PointeesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.document, cls.pages = traced(["aliases"])

    def uid(self, name):
        """The uid of the object of that name, or of the Cell built with that value."""
        for uid, described in self.document["objects"].items():
            if name in described["names"]:
                return int(uid)
        return next(e["object"] for e in self.document["events"] if e["kind"] == "born" and e["fields"] == {
            "value": name})

    def test_each_names_the_live_object_it_refers_to_or_null(self):
        cases = [
            ("Cell* p = &a;", {}),  # p is not set before its own statement has run
            ("Cell& r = b;", {"p": "a"}),
            ("p = &b;", {"p": "a", "r": "b"}),
            ("p = nullptr;", {"p": "b", "r": "b"}),
            ("std::cout << both", {"p": None, "r": "b"}),
            ("delete heap;", {"p": None, "r": "b", "heap": "heap value of heap"}),
            # Left where a deleted object was: dangling, though Cell(6) may come to be born there.
            ("heap = new Cell(6);", {"p": None, "r": "b", "heap": None}),
            # Set again by the statement before: the object there now, wherever it was built.
            ("std::cout << heap->get()", {"p": None, "r": "b", "heap": "6"}),
            ("cells.reserve(2);", {"p": None, "r": "b", "heap": None, "cells": []}),
            ("cells.emplace_back(5);", {"p": None, "r": "b", "heap": None, "cells": ["cells[0]"]}),
            ("std::cout << cells.size()", {"p": None, "r": "b", "heap": None, "cells": ["cells[0]", "cells[1]"]}),
            # A reference to a vector, in a function it is passed to; a range-for's own
            # variables (the compiler's) are not the program's.
            ("int sum = 0;", {"all": ["cells[0]", "cells[1]"]}),
            ("sum += cell.get();", {"cell": "cells[0]", "all": ["cells[0]", "cells[1]"]}),
        ]
        kinds = {"p": "pointer", "r": "reference", "heap": "pointer", "cells": "vector", "all": "vector",
                 "cell": "reference"}
        for text, expected in cases:
            with self.subTest(statement=text):
                shown = {}
                for pointer in statement(self.document, text).get("pointers", []):
                    self.assertEqual(pointer["kind"], kinds[pointer["name"]])
                    shown[pointer["name"]] = pointer["objects"] if "objects" in pointer else pointer["object"]
                wanted = {
                    name: [self.uid(each) for each in target] if isinstance(target, list) else
                    None if target is None else self.uid(target)
                    for name, target in expected.items()
                }
                self.assertEqual(shown, wanted)

    def test_a_called_function_shows_its_own_and_its_callers(self):
        number = {uid: described["number"] for uid, described in self.document["objects"].items()}
        b = number[str(self.uid("b"))]
        def pointer(name, kind, target, caller=None):
            return {"name": name, "kind": kind, "target": target, "caller": caller}

        callers = [pointer("p", "pointer", None, "aliases"), pointer("r", "reference", b, "aliases")]
        page = self.pages["aliases.html"]
        shown = []  # each step's pointers: a step gives them where they change
        for step in page["steps"]:
            shown.append(step.get("pointers", shown[-1] if shown else []))
            step["shown"] = shown[-1]
        statements = [step for step in page["steps"] if step["kind"] == "statement"]
        section = next(e["section"] for e in self.document["events"] if e["kind"] == "section")
        texts = [e["text"] for e in self.document["events"] if e["kind"] == "statement" and e["section"] == section]

        def at(start):
            return statements[next(index for index, text in enumerate(texts) if text.startswith(start))]

        self.assertEqual(
            [at(text)["shown"] for text in ("p = nullptr;", "const Cell& same = *cell;", 'std::cout << "report "')],
            [
                [pointer("p", "pointer", b), pointer("r", "reference", b)],
                callers + [pointer("cell", "pointer", b)],
                callers + [pointer("cell", "pointer", b), pointer("same", "reference", b)],
            ],
        )
        reported = next(step for step in page["steps"] if step["kind"] == "write" and page["output"][
            step["start"]:step["at"]].endswith(" reported\n"))
        self.assertEqual(reported["shown"], [pointer("p", "pointer", None), pointer("r", "reference", b)],
                         "a write of the caller's, after the call returned, shows the caller's alone")
        after = at("std::cout << both")
        self.assertEqual(after["shown"], [pointer("p", "pointer", None), pointer("r", "reference", b)],
                         "the callee's are gone once it returned")

    def test_a_run_that_reads_nothing_has_no_input(self):
        self.assertNotIn("input", self.pages["aliases.html"])
        self.assertNotIn("input", self.document)
        self.assertEqual([e for e in self.document["events"] if "read" in e], [])


class InputTest(unittest.TestCase):
    """How much of standard input the program has read, at each event: through std::cin in
    step with the C library's stdio (getc, ungetc), through std::cin's own buffer
    (sync_with_stdio(false): read(2), which takes all there is), and through getchar and fgets."""

    def test_each_event_tells_how_much_was_read(self):
        text = "12 34 w\u00f6rd\nAline\n"
        cases = [
            # (arguments, {statement: characters read as it begins})
            ([], {"int first": 0, "std::cout << first": 5, "std::string word": 5, "std::cout << word": 10,
                  "int character": 10, "char line": 11, "std::cout << character": 17}),
            (["unsynced"], {"int first": 0, "std::cout << first": 17, "std::cout << character": 17}),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                document, pages = traced(arguments + ["readNumbers", "readC"], text.encode())
                self.assertEqual(document["input"], text)
                shown = {start: statement(document, start)["read"] for start in expected}
                self.assertEqual(shown, expected)
                reads = [event["read"] for event in document["events"]]
                self.assertEqual(reads, sorted(reads), "what is read stays read")
                if not arguments:  # std::cout unsynced holds its output: no write at the line
                    # A write knows what was read before it began: "46", after "12 34".
                    line = statement(document, "std::cout << first")["line"]
                    sum_write = next(e for e in document["events"] if e["kind"] == "write" and e["line"] == line)
                    self.assertEqual(sum_write["read"], 5)
                page = pages["readNumbers.html"]
                self.assertEqual((page["input"], page["read_before"]), (text, 0))
                self.assertEqual(max(step["read"] for step in page["steps"]), 17 if arguments else 10)


if __name__ == "__main__":
    unittest.main()
