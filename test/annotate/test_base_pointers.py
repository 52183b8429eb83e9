"""The names of heap values reached through a pointer (fixture base_pointers.cpp): one to
the object's base class names the derived object as one to its own class does, and the
traced member inside it. The names are checked against the addresses that the fixture's
probe build (-DPROBE) prints: each special member's `this`, and the pointers' values."""

import json
import os
import re
import tempfile
import unittest

from harness import PATHS, compile_program, run, stripped, tool

THIS = re.compile(r"^(\w+)\(\) this=(0x[0-9a-f]+)$", re.M)


class BasePointerNamesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(PATHS.expected, "base_pointers.cpp"), encoding="utf-8") as source:
            text = source.read()
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, text, "-DPROBE")
            events = os.path.join(directory, "events.json")
            status, out, err = run(tool("--events", events, program))
            if status != 0:
                raise AssertionError(err)
            with open(events, encoding="utf-8") as document:
                cls.document = json.load(document)
        cls.output = stripped(out).decode()
        cls.pointers = dict(re.findall(r"^(\w+)=(0x[0-9a-f]+)", cls.output.replace(" ", "\n"), re.M))

    def births(self):
        """{uid: (class, address, start, end)} of each object, its address the `this` that
        its own constructor printed, the last line of its birth's output."""
        found = {}
        for event in self.document["events"]:
            if event["kind"] == "born":
                uid = str(event["object"])
                lines = THIS.findall(self.output[event["start"]:event["at"]])
                self.assertEqual(lines[-1][0], self.document["objects"][uid]["class"])
                found[uid] = (lines[-1][0], lines[-1][1], event["start"], event["at"])
        return found

    def test_a_heap_value_and_its_member_are_named_after_the_pointer(self):
        births = self.births()
        objects = self.document["objects"]
        for pointer, member in (("owned", "member corner_ of heap value of owned"), ("exact", "exact->corner_")):
            with self.subTest(pointer=pointer):
                rect = [uid for uid, born in births.items() if born[:2] == ("Rect", self.pointers[pointer])]
                self.assertEqual(len(rect), 1)
                self.assertEqual(objects[rect[0]]["names"], [f"heap value of {pointer}"])
                _, _, start, end = births[rect[0]]
                inside = [uid for uid, born in births.items()
                          if born[0] == "Point" and start <= born[2] <= born[3] <= end]
                self.assertEqual(len(inside), 1)
                self.assertEqual(objects[inside[0]]["names"], [member])
                self.assertEqual(objects[inside[0]]["role"], "member")


if __name__ == "__main__":
    unittest.main()
