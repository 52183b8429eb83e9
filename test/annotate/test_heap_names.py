"""The names of heap values (fixtures base_pointers.cpp, member_vectors.cpp): one reached
through a pointer to its base class, and the traced member inside it; the elements of a
traced object's std::vector member, as it grows. The names are checked against the
addresses that each fixture's probe build (-DPROBE) prints: each special member's
`this`, and the pointers' values or the elements' addresses."""

import json
import os
import re
import tempfile
import unittest

from harness import PATHS, compile_program, run, stripped, tool

# A special member's line of the probe build: its class, the address of its object.
THIS = re.compile(r"^(?:copy |move )?(\w+)\(\w*\) this=(0x[0-9a-f]+)$", re.M)


def probe_run(fixture):
    """(the events document, the program's output) of annotate-run on the fixture's probe build."""
    with open(os.path.join(PATHS.expected, fixture), encoding="utf-8") as source:
        text = source.read()
    with tempfile.TemporaryDirectory() as directory:
        _, program = compile_program(directory, text, "-DPROBE")
        events = os.path.join(directory, "events.json")
        status, out, err = run(tool("--events", events, program))
        if status != 0:
            raise AssertionError(err)
        with open(events, encoding="utf-8") as document:
            return json.load(document), stripped(out).decode()


def births(case, document, output):
    """[(uid, class, address, start, end)] of each object in order of birth, its address
    the `this` that its own constructor printed, the last line of its birth's output."""
    found = []
    for event in document["events"]:
        if event["kind"] == "born":
            uid = str(event["object"])
            lines = THIS.findall(output[event["start"] : event["at"]])
            case.assertEqual(lines[-1][0], document["objects"][uid]["class"])
            found.append((uid, lines[-1][0], lines[-1][1], event["start"], event["at"]))
    return found


class BasePointerNamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.document, cls.output = probe_run("base_pointers.cpp")
        cls.pointers = dict(re.findall(r"^(\w+)=(0x[0-9a-f]+)", cls.output.replace(" ", "\n"), re.M))

    def test_a_heap_value_and_its_member_are_named_after_the_pointer(self):
        born = births(self, self.document, self.output)
        objects = self.document["objects"]
        for pointer, member in (("owned", "member corner_ of heap value of owned"), ("exact", "exact->corner_")):
            with self.subTest(pointer=pointer):
                rect = [each for each in born if each[1:3] == ("Rect", self.pointers[pointer])]
                self.assertEqual(len(rect), 1)
                self.assertEqual(objects[rect[0][0]]["names"], [f"heap value of {pointer}"])
                start, end = rect[0][3:]
                inside = [each[0] for each in born if each[1] == "Point" and start <= each[3] <= each[4] <= end]
                self.assertEqual(len(inside), 1)
                self.assertEqual(objects[inside[0]]["names"], [member])
                self.assertEqual(objects[inside[0]]["role"], "member")


class MemberVectorNamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.document, cls.output = probe_run("member_vectors.cpp")

    def test_elements_of_a_member_vector_are_named_after_it(self):
        born = births(self, self.document, self.output)
        objects = self.document["objects"]
        elements = re.findall(r"^element (0x[0-9a-f]+)$", self.output, re.M)
        self.assertEqual(len(elements), 2)
        for index, address in enumerate(elements):
            with self.subTest(index=index):
                last = [each[0] for each in born if each[1:3] == ("Item", address)][-1]
                self.assertEqual(objects[last]["names"], [f"shelf.items_[{index}]"])
                self.assertEqual(objects[last]["role"], "element")
        # The first element, moved into the grown storage, is what its old storage held.
        first = born[1]
        self.assertEqual((first[1], objects[first[0]]["names"]), ("Item", ["shelf.items_[0]", "moved-from heap value"]))


if __name__ == "__main__":
    unittest.main()
