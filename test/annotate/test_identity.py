"""Which object each note is about: copies told by the constructor's signature, objects
that share an address told apart by their class, objects outside main and objects whose
constructor throws (fixtures identity_signatures.cpp, identity_layout.cpp,
identity_lifetimes.cpp)."""

import functools
import json
import os
import tempfile
import unittest

from harness import PATHS, run, tool, stripped


@functools.lru_cache(maxsize=None)
def traced(program):
    """(note lines, events document) of an annotated run that succeeded."""
    with tempfile.TemporaryDirectory() as directory:
        events_path = os.path.join(directory, "events.json")
        status, out, err = run(tool("--events", events_path, program))
        with open(events_path, encoding="utf-8") as events:
            document = json.load(events)
    assert (status, err) == (0, ""), (status, err)
    assert stripped(out) == run((program,))[1], "the notes removed leave the transcript"
    notes = [line for line in out.decode().split("\n") if line.startswith(("#", "# ==")) and not line.startswith("# ")
             or line.startswith("# ==")]
    return notes, document


def births(document):
    """name (the first) -> (object, its born event), for each named object."""
    found = {}
    for event in document["events"]:
        if event["kind"] == "born":
            described = document["objects"][str(event["object"])]
            found[described["names"][0] if described["names"] else f"#{event['object']}"] = (described, event)
    return found


class SignatureTest(unittest.TestCase):
    """A copy is what the copy constructor makes: T(const T&) or T(T&&), other parameters defaulted."""

    def setUp(self):
        self.notes, self.document = traced(PATHS.identity_signatures)
        self.born = births(self.document)

    def test_a_constructor_that_takes_another_class_by_reference_is_no_copy(self):
        square, event = self.born["sq"]
        self.assertEqual((event["constructor"], square["copy_of"]), ("other", None))
        self.assertIn(f"#{square['number']} born: sq", self.notes, "a note without \"copy of\"")

    def test_copy_constructors_are_known_by_their_signature(self):
        number = {name: described["number"] for name, (described, _) in self.born.items()}
        cases = (
            ("sq.corner", "p", "Point(const Point&) inside Square's constructor"),
            ("u", "t", "Tally(const Tally&, int = 0)"),
            ("second", "first", "Label's implicit copy constructor"),
            ("parameter g of Holder", "ruby", "a traced class by value"),
            ("h.gem", "parameter g of Holder", "a member copied from a parameter"),
        )
        for copy, original, why in cases:
            with self.subTest(why):
                described, event = self.born[copy]
                self.assertEqual(event["constructor"], "copy")
                self.assertEqual(self.document["objects"][str(described["copy_of"])]["names"][0], original)
                self.assertIn(f"#{number[copy]} born: {copy}, copy of #{number[original]}", self.notes)

    def test_copy_and_swap_assigns_from_its_parameter_copy(self):
        parameter, _ = self.born["parameter other of operator="]
        self.assertEqual(self.document["objects"][str(parameter["copy_of"])]["names"], ["b"])
        assigned = [event for event in self.document["events"] if event["kind"] == "assigned"]
        self.assertEqual([(event["how"], event["source"]) for event in assigned],
                         [("copy", int(next(uid for uid, described in self.document["objects"].items()
                                             if described is parameter)))])
        self.assertIn(f"#{self.born['a'][0]['number']} = #{parameter['number']} (copy assignment)", self.notes)


class LayoutTest(unittest.TestCase):
    """Objects at one address: a member at its owner's start is an object, a base's part is not."""

    def setUp(self):
        self.notes, self.document = traced(PATHS.identity_layout)
        self.born = births(self.document)

    def test_a_member_at_offset_0_is_an_object_of_its_own(self):
        self.assertEqual(sorted(self.born), ["a", "b", "c", "circle", "circle.center_", "seg", "seg.from", "seg.to"])
        self.assertEqual(self.born["seg.from"][0]["role"], "member")
        self.assertEqual(self.born["seg"][1]["constructor"], "other")
        self.assertIn(f"#{self.born['seg.from'][0]['number']} = #{self.born['c'][0]['number']} (copy assignment)",
                      self.notes)

    def test_a_derived_object_with_two_bases_is_one_object(self):
        circles = [described for described, _ in self.born.values() if described["class"] in ("Circle", "Shape",
                                                                                               "Named")]
        self.assertEqual([described["class"] for described in circles], ["Circle"])
        deaths = [event["object"] for event in self.document["events"] if event["kind"] == "dies"]
        self.assertEqual(sorted(deaths), sorted(int(uid) for uid in self.document["objects"]), "each dies once")


class LifetimeTest(unittest.TestCase):
    """Objects built before main and after it, and a constructor that throws."""

    def setUp(self):
        self.notes, self.document = traced(PATHS.identity_lifetimes)
        self.born = births(self.document)

    def test_globals_are_born_before_main_and_die_after_it(self):
        for name in ("Registry::shared", "origin", "zeroed"):
            with self.subTest(name):
                described, event = self.born[name]
                # zeroed lies in .bss past the program file's pages (scratch is 64 KiB).
                self.assertEqual((described["storage"], described["role"], event["section"]), ("static", "static",
                                                                                                None))
        self.assertEqual(self.notes[:4], ["#1 born: Registry::shared", "#2 born: origin", "#3 born: zeroed",
                                          "# == main =="])
        self.assertEqual(self.notes[-1], "#1 dies: Registry::shared (born in no section; after main returned)")

    def test_a_constructor_that_throws_leaves_no_object_behind(self):
        main = [note for note in self.notes[self.notes.index("# == main ==") + 1 :] if "after main" not in note]
        born = [int(note[1:].split()[0]) for note in main if " born: " in note]
        self.assertEqual(born, list(range(1, 7)), "numbered without a gap")
        self.assertEqual(sorted(int(note[1:].split()[0]) for note in main if " dies: " in note), born)
        fragile = [uid for uid, described in self.document["objects"].items() if described["class"] == "Fragile"]
        self.assertEqual(len(fragile), 2, "attempt(4) and attempt(6) build one; the two that throw none")
