"""The names of what a std::vector holds (fixture vector_names.cpp): a traced member of
an element is named after its element, and while a vector grows a name denotes one
live object at a time, the element in the new storage, not the one it was moved or
copied from. The names are checked against the addresses that a probe copy of the
fixture prints: each special member its `this`, and after each statement the address
of each element and of the traced member inside it."""

import functools
import json
import os
import re
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from harness import PATHS, BORN, DIES, compile_program, page_data, run, tool

SECTIONS = ("growing", "copying", "shapes", "pins")
# Each check's vector: its name, its element's class when traced, the traced members inside an element.
VECTORS = {
    "growing": ("points", "Point", {}),
    "copying": ("tickets", "Ticket", {}),
    "shapes": ("all", "Circle", {".center_": "Point"}),
    "pins": ("board", None, {".at": "Point"}),
}
PROBE_PARTS = """
void probeParts(const Point&) {}
void probeParts(const Ticket&) {}
void probeParts(const Circle& c) { std::cout << " .center_=" << static_cast<const void*>(&c.center_); }
void probeParts(const Pin& p) { std::cout << " .at=" << static_cast<const void*>(&p.at); }
template <class T>
void probe(const char* name, const std::vector<T>& v) {
    std::cout << "@" << name;
    for (const T& element : v) {
        std::cout << " " << static_cast<const void*>(&element);
        probeParts(element);
    }
    std::cout << "\\n";
}

"""
THIS = re.compile(r"^(?:copy |move |~)?(\w+)\(.* this=(0x[0-9a-f]+)$")


def fixture_source():
    with open(os.path.join(PATHS.expected, "vector_names.cpp"), encoding="utf-8") as source:
        return source.read()


def probe_source():
    """The fixture with its classes' lines ending in their `this`, and the check functions'
    statements each followed by a print of the vector's elements' addresses."""
    head, checks = fixture_source().split("\nvoid growing()", 1)
    head = head.replace('\\n";', '" << " this=" << static_cast<const void*>(this) << "\\n";')
    lines = []
    vector = None
    for line in ("void growing()" + checks).split("\n"):
        declared = re.match(r"^    std::vector<\w+> (\w+);$", line)
        vector = declared.group(1) if declared else (None if line == "}" else vector)
        lines.append(line)
        if vector is not None and line.startswith("    ") and line.split("  //")[0].endswith(";"):
            lines.append(f'    probe("{vector}", {vector});')
    return head + "\n" + PROBE_PARTS + "\n".join(lines)


def asked():
    return [word for name in SECTIONS for word in ("--section", name)]


@functools.lru_cache(maxsize=None)
def traced(program):
    """(output lines, events document) of the program's annotated run."""
    with tempfile.TemporaryDirectory() as directory:
        events_path = os.path.join(directory, "events.json")
        status, out, err = run(tool("--events", events_path, *asked(), program))
        with open(events_path, encoding="utf-8") as events:
            document = json.load(events)
    assert (status, err) == (0, ""), (status, err)
    return out.decode().split("\n"), document


@functools.lru_cache(maxsize=None)
def probe_run():
    with tempfile.TemporaryDirectory() as directory:
        _, program = compile_program(directory, probe_source(), "-std=c++17", name="vector_names_probe")
        return traced(program)


def object_notes(lines):
    """The birth and death notes, in order, with each check's header."""
    return [line for line in lines if BORN.match(line) or DIES.match(line) or line.startswith("# == ")]


class VectorNamesProbeTest(unittest.TestCase):
    """Each name that the notes give an element, or a member inside one, checked against
    where the probe copy says that element is."""

    def setUp(self):
        self.lines, self.document = probe_run()
        self.objects = self.document["objects"]

    def walk(self):
        """For each note and each probe line, in order: (section, line, live objects as
        {uid: (address, class)}), with each object's address from the `this` its
        constructor printed."""
        sections = {}
        section, live, printed = None, {}, None
        for line in self.lines:
            if line.startswith("# == "):
                section = line[5:-3]
                sections[section] = {described["number"]: uid for uid, described in self.objects.items()
                                     if described["section"] == len(sections)}
                live = {}
                continue
            born, dies, this = BORN.match(line), DIES.match(line), THIS.match(line)
            if this:
                printed = (this.group(1), int(this.group(2), 16))
            elif born:
                uid = sections[section][int(born.group(1))]
                self.assertEqual(printed[0], self.objects[uid]["class"], line)
                live[uid] = (printed[1], printed[0])
            elif dies:
                del live[sections[section][int(dies.group(1))]]
            yield section, line, live

    def slots(self, section, line):
        """{(address, class): name} of what the vector holds, from a probe line."""
        vector, element_class, members = VECTORS[section]
        found = {}
        words = line.split(" ")[1:]
        index = -1
        for word in words:
            if word.startswith("0x"):
                index += 1
                if element_class is not None:
                    found[(int(word, 16), element_class)] = f"{vector}[{index}]"
            else:
                path, address = word.split("=")
                found[(int(address, 16), members[path])] = f"{vector}[{index}]{path}"
        return found

    def test_every_element_and_member_is_named_where_it_is(self):
        checked = 0
        for section, line, live in self.walk():
            if not line.startswith("@"):
                continue
            at = {place: uid for uid, place in live.items()}
            for place, name in self.slots(section, line).items():
                with self.subTest(section=section, name=name):
                    self.assertIn(place, at, f"{name} is no live traced object")
                    self.assertIn(name, self.objects[at[place]]["names"])
                    checked += 1
        self.assertGreater(checked, 15)

    def test_a_name_denotes_one_live_object_at_a_time(self):
        # Where two live objects bear one name last, at the birth or death of either, the
        # notes call both by it: the vector's new element and the old one it was made from.
        names = {name for section, line, _ in self.walk() if line.startswith("@")
                 for name in self.slots(section, line).values()}
        for section, line, live in self.walk():
            if line.startswith("@"):
                continue
            bearers = {}
            for uid in live:
                last = self.objects[uid]["names"][-1] if self.objects[uid]["names"] else None
                if last in names:
                    bearers.setdefault(last, []).append(uid)
            for name, uids in bearers.items():
                with self.subTest(section=section, note=line, name=name):
                    self.assertEqual(len(uids), 1, f"objects {uids} are all {name}")

    def test_the_old_element_is_named_as_what_the_vector_left_behind(self):
        # An object that dies while a copy or a move of it is alive, in the slot it had at
        # the probe line before and at the probe line after: the vector grew.
        left = {"growing": "moved-from", "copying": "copied-from", "shapes": "moved-from", "pins": "moved-from"}
        steps = [(section, line, dict(live)) for section, line, live in self.walk()]
        found = 0
        for index, (section, line, live) in enumerate(steps):
            if not DIES.match(line):
                continue
            probes = [(at, self.slots(section, text)) for at, (probed, text, _) in enumerate(steps)
                      if probed == section and text.startswith("@")]
            before = next((slots for at, slots in reversed(probes) if at < index), {})
            after = next((slots for at, slots in probes if at > index), {})
            dead = next(uid for uid in steps[index - 1][2] if uid not in live)
            slot = before.get(steps[index - 1][2][dead])
            heirs = [uid for uid, place in live.items() if slot is not None and after.get(place) == slot
                     and int(dead) in (self.objects[uid]["moved_from"], self.objects[uid]["copy_of"])]
            if not heirs:
                continue
            found += 1
            path = slot.split("]", 1)[1]
            expected = f"{left[section]} heap value"
            with self.subTest(section=section, note=line):
                self.assertEqual(self.objects[dead]["names"],
                                 [slot, f"member {path[1:]} of {expected}" if path else expected])
        self.assertEqual(found, 9, "growing 3, copying 3, shapes 2, pins 1")


class VectorNamesNotesTest(unittest.TestCase):
    """The fixture's own notes: the probe's births and deaths, line for line, and the names
    of what its vectors left behind."""

    def test_the_probe_notes_the_same_objects(self):
        self.assertEqual(object_notes(traced(PATHS.vector_names)[0]), object_notes(probe_run()[0]))

    def test_what_a_growing_vector_leaves_behind_is_named_so(self):
        notes = object_notes(traced(PATHS.vector_names)[0])
        for note in (
            "#2 dies: points[0], then moved-from heap value",
            "#7 born: points[0], moved from #5",
            "#1 dies: tickets[0], then copied-from heap value",
            "#3 dies: tickets[0], then copied-from heap value",
            "#5 born: tickets[0], copy of #3",
            "#7 born: tickets[3], copy of #5",
            "#5 dies: tickets[0]",
            "#1 dies: all[0].center_, then member center_ of moved-from heap value",
            "#2 dies: all[0], then moved-from heap value",
            "#5 born: all[0].center_, moved from #1",
            "#3 born: all[1].center_",
            "#7 born: spare->center_",
            "#8 born: heap value of spare",
            "#2 dies: board[0].at, then member at of moved-from heap value",
            "#3 born: board[1].at, copy of #1",
            "#1 born: pin.at",
        ):
            with self.subTest(note):
                self.assertIn(note, notes)


class VectorNamesReportTest(unittest.TestCase):
    """The names in a chart's column heads, where what a growing vector left behind is
    headed as moved-from, and in a step page's objects."""

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as directory:
            charts, pages = os.path.join(directory, "charts"), os.path.join(directory, "pages")
            cls.done = run(tool("--charts", charts, "--pages", pages, *asked(), PATHS.vector_names))
            cls.heads, cls.objects = {}, {}
            for section in SECTIONS:
                svg = ElementTree.parse(os.path.join(charts, f"{section}.svg")).getroot()
                cls.heads[section] = [text.text for text in svg.iter("{http://www.w3.org/2000/svg}text")
                                      if "rotate(-90)" in text.get("transform", "")]
                cls.objects[section] = page_data(os.path.join(pages, f"{section}.html"))["objects"]

    def test_column_heads(self):
        self.assertEqual(self.done[0::2], (0, ""))
        self.assertEqual(self.heads["shapes"], ["#1 all[0].center_, moved-from", "#2 all[0], moved-from",
                                                "#3 all[1].center_", "#4 all[1]", "#5 all[0].center_", "#6 all[0]",
                                                "#7 spare->center_", "#8 *spare"])
        self.assertEqual(self.heads["pins"][:2], ["#1 pin.at", "#2 board[0].at, moved-from"])
        self.assertEqual(self.heads["copying"][0], "#1 tickets[0], copied-from")

    def test_page_objects(self):
        cases = (
            ("shapes", "1", ["all[0].center_", "member center_ of moved-from heap value"], "member"),
            ("shapes", "5", ["all[0].center_"], "member"),
            ("growing", "2", ["points[0]", "moved-from heap value"], "element"),
            ("pins", "2", ["board[0].at", "member at of moved-from heap value"], "member"),
        )
        for section, number, names, role in cases:
            with self.subTest(section=section, number=number):
                described = self.objects[section][number]
                self.assertEqual((described["names"], described["role"]), (names, role))


if __name__ == "__main__":
    unittest.main()
