"""The document that --events writes."""

import json
import os
import tempfile
import unittest

from harness import PATHS, golden, run, stripped, tool, LEARNER_CHECKS, learner_shapes


class EventsTest(unittest.TestCase):
    """The document --events writes has the keys events.md lists, with their meaning."""

    KEYS = {
        "section": {"name", "run"},
        "statement": {"file", "line", "last_line", "text", "function", "depth", "continued", "fields"},
        "born": {"object", "start", "constructor", "signature", "fields", "frames"},
        "dies": {"object", "start", "fields", "where", "frames"},
        "assigned": {"object", "source", "how", "start", "fields", "frames"},
        "write": {"start", "function", "file", "line", "frames"},
        "call": {"function", "start", "objects", "frames"},
        "return": {"function", "objects", "fields", "frames"},
    }
    OBJECT_KEYS = {"class", "section", "number", "names", "role", "storage", "copy_of", "moved_from"}

    def document(self, *checks):
        """The events of learner-shapes' checks, and its output."""
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "events.json")
            status, out, _ = run(learner_shapes(*checks, options=("--events", path)))
            self.assertEqual(status, 0)
            with open(path, encoding="utf-8") as events:
                return json.load(events), stripped(out)

    def test_every_event_has_its_keys(self):
        trace, output = self.document(*LEARNER_CHECKS)
        kinds = set()
        for event in trace["events"]:
            kinds.add(event["kind"])
            self.assertLessEqual({"kind", "at", "section"} | self.KEYS[event["kind"]], set(event), event)
            self.assertLessEqual(event.get("start", event["at"]), event["at"])
            if "file" in event:
                self.assertIn(event["file"], trace["sources"])
            for frame in event.get("frames", []):
                self.assertEqual(set(frame), {"function", "file", "line"})
                self.assertIn(frame["file"], trace["sources"])
        self.assertEqual(kinds, set(self.KEYS))
        for described in trace["objects"].values():
            self.assertLessEqual(self.OBJECT_KEYS, set(described))
        self.assertLessEqual(trace["events"][-1]["at"], len(output))

    def test_objects_and_their_events_mean_what_the_page_says(self):
        trace, output = self.document("specialMembers", "staticLocal", "pointers")
        objects = trace["objects"]
        born = {str(event["object"]): event for event in trace["events"] if event["kind"] == "born"}
        # (section, number, names, role, storage, constructor, copy_of, moved_from, what its constructor wrote)
        self.assertEqual(
            [
                (o["section"], o["number"], o["names"], o["role"], o["storage"], born[uid]["constructor"],
                 o["copy_of"], o["moved_from"], output[born[uid]["start"] : born[uid]["at"]].decode())
                for uid, o in objects.items()
            ],
            [
                (0, 1, ["a"], "variable", "stack", "other", None, None, "Box(1)\n"),
                (0, 2, ["b"], "variable", "stack", "copy", 1, None, "copy Box(1)\n"),
                (0, 3, ["c"], "variable", "stack", "move", None, 1, "move Box(1)\n"),
                (0, 4, [], "temporary", "stack", "other", None, None, "Box(4)\n"),
                (1, 1, ["kept"], "static", "static", "other", None, None, "Box(11)\n"),
                (2, 1, ["heap value of a"], "heap value", "heap", "other", None, None, "Box(13)\n"),
                (2, 2, ["heap value of b"], "heap value", "heap", "other", None, None, "Box(14)\n"),
            ],
        )
        deaths = {event["object"]: event["where"] for event in trace["events"] if event["kind"] == "dies"}
        self.assertEqual(deaths, {4: "section", 3: "section", 2: "section", 1: "section", 5: "exit", 6: "section",
                                  7: "section"})
        assigned = [(e["object"], e["source"], e["how"], e["fields"]) for e in trace["events"]
                    if e["kind"] == "assigned"]
        self.assertEqual(assigned, [(2, 3, "copy", {"value": "1"}), (3, 4, "move", {"value": "4"})])
        sections = [(e["name"], e["run"]) for e in trace["events"] if e["kind"] == "section"]
        self.assertEqual(sections, [("specialMembers", 1), ("staticLocal", 1), ("pointers", 1)])

    def test_a_statement_carries_its_lines_depth_and_the_live_objects_fields(self):
        trace, _ = self.document("multiLine")
        statements = [e for e in trace["events"] if e["kind"] == "statement"]
        self.assertEqual(
            [(s["line"], s["last_line"], s["text"], s["function"], s["fields"]) for s in statements],
            [
                (65, 66, "Box a(\n        5);", "multiLine", {}),
                (67, 68, "show(\n        a);", "multiLine", {"1": {"value": "5"}}),
                (45, 45, 'std::cout << "value " << box.get() << "\\n";', "show", {"1": {"value": "5"}}),
                (69, 69, "}", "multiLine", {"1": {"value": "5"}}),
            ],
        )
        depths = [s["depth"] for s in statements]
        self.assertEqual(depths, [depths[0], depths[0], depths[0] + 1, depths[0]], "the called show() is deeper")
        writes = [(e["function"], e["file"]) for e in trace["events"] if e["kind"] == "write"]
        self.assertIn(("show", "learner_shapes.cpp"), writes)
        self.assertIn(("Box::Box", "learner_shapes.cpp"), writes)


class NotesOnlyTest(unittest.TestCase):
    """A run that only prints its notes leaves out what only stepping through it needs (the
    calls, each event's call path): its notes are those of a run that writes the events."""

    def test_the_events_file_changes_no_note(self):
        cases = [
            # (annotate-run's arguments, the program's standard input)
            ((PATHS.rational_demo,), golden("rational-demo.1234.input")),
            (("--fields", PATHS.friend_demo), golden("friend-demo.input")),
            (learner_shapes(*LEARNER_CHECKS)[len(tool()):], os.devnull),
        ]
        for arguments, input_path in cases:
            with self.subTest(arguments=arguments[-1]), tempfile.TemporaryDirectory() as directory:
                noted = run(tool(*arguments), input_path)
                stepped = run(tool("--events", os.path.join(directory, "events.json"), *arguments), input_path)
                self.assertEqual(noted[0], 0)
                self.assertEqual(noted, stepped)
