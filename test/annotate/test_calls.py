"""The events other tools build on (the step pages, the why): each event's call path
(`frames`), the calls that reach a live traced object (`call` and `return`), and the
source's fields after a copy or a move (`source_fields`); fixture call_shapes.cpp."""

import json
import os
import tempfile
import unittest

from harness import PATHS, run, tool


def line_of(text):
    """The line (from 1) of call_shapes.cpp that holds text."""
    with open(os.path.join(PATHS.expected, "call_shapes.cpp"), encoding="utf-8") as source:
        return next(number for number, line in enumerate(source, start=1) if text in line)


class CallsTest(unittest.TestCase):
    def setUp(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "events.json")
            status, _, err = run(tool("--events", path, PATHS.call_shapes))
            with open(path, encoding="utf-8") as events:
                self.events = json.load(events)["events"]
        self.assertEqual((status, err), (0, ""))

    def calls(self):
        return [e for e in self.events if e["kind"] in ("call", "return")]

    def test_calls_and_returns_nest_and_an_exception_unwinds_them(self):
        open_calls, seen = [], []
        for event in self.calls():
            if event["kind"] == "call":
                open_calls.append(event)
            else:
                call = open_calls.pop()
                self.assertEqual((event["function"], event["objects"], event["frames"]),
                                 (call["function"], call["objects"], call["frames"]))
            seen.append((event["kind"], event["function"], event["objects"], event.get("unwound", False)))
        self.assertEqual(open_calls, [])
        transfer = [("call", "transfer", [1, 2], False), ("call", "Account::withdraw", [1], False),
                    ("return", "Account::withdraw", [1], False), ("call", "Account::deposit", [2], False),
                    ("return", "Account::deposit", [2], False), ("return", "transfer", [1, 2], False)]
        audit = [("call", "audit", [2], False), ("call", "Account::balance", [2], False),
                 ("return", "Account::balance", [2], False), ("return", "audit", [2], False)]
        thrown = [("call", "transfer", [1, 2], False), ("call", "Account::withdraw", [1], False),
                  ("return", "Account::withdraw", [1], True), ("return", "transfer", [1, 2], True)]
        self.assertEqual(seen, transfer + audit + thrown + [("call", "Account::balance", [3], False),
                                                            ("return", "Account::balance", [3], False)])

    def test_a_return_carries_the_objects_fields_after_the_call(self):
        returned = [e["fields"] for e in self.calls() if e["kind"] == "return" and e["function"] == "transfer"]
        self.assertEqual(returned[0], {"1": {"owner_": '"alice"', "balance_": "6"},
                                       "2": {"owner_": '"bob"', "balance_": "4"}})

    def test_a_call_that_stores_through_this_returns_with_the_change(self):
        # deposit and withdraw call nothing, as the getter balance, but store into the
        # object: their returns need a stop of their own, after the store.
        returned = [(e["function"], e["fields"]) for e in self.calls() if e["kind"] == "return"][:6]
        self.assertEqual(returned[:2], [("Account::withdraw", {"1": {"owner_": '"alice"', "balance_": "6"}}),
                                        ("Account::deposit", {"2": {"owner_": '"bob"', "balance_": "4"}})])
        self.assertEqual(returned[3], ("Account::balance", {"2": {"owner_": '"bob"', "balance_": "4"}}))

    def test_frames_run_from_main_to_the_events_own_function(self):
        deposit = next(e for e in self.events if e["kind"] == "call" and e["function"] == "Account::deposit")
        self.assertEqual(deposit["frames"], [
            {"function": "main", "file": "call_shapes.cpp", "line": line_of("transfer(alice, bob, 4);")},
            {"function": "transfer", "file": "call_shapes.cpp", "line": line_of("to.deposit(amount);")},
            {"function": "Account::deposit", "file": "call_shapes.cpp", "line": line_of("void deposit(")},
        ])
        audit_write = next(e for e in self.events if e["kind"] == "write" and e["function"] == "audit")
        self.assertEqual([(frame["function"], frame["line"]) for frame in audit_write["frames"]],
                         [("main", line_of("audit(&bob);")), ("audit", line_of("void audit("))])
        for event in self.events:
            if event["kind"] in ("born", "dies", "assigned", "write", "call", "return") and event["frames"]:
                with self.subTest(event=event["kind"], at=event["at"]):
                    self.assertEqual(event["frames"][0]["function"], "main")

    def test_a_move_shows_the_sources_emptied_fields(self):
        carol = [e for e in self.events if e["kind"] == "born" and e["constructor"] == "move"]
        self.assertEqual([(e["fields"], e["source_fields"]) for e in carol],
                         [({"owner_": '"alice"', "balance_": "6"}, {"owner_": '""', "balance_": "0"})])
