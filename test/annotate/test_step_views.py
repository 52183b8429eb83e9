"""What a run gathers for its step pages alone (--pages): each write's fields and its
frames' variables, each statement's variables, the throws and the handlers; and a
destructor that an exception's unwinding runs in a callee, which the notes must not
tell as its caller's statement going on."""

import json
import os
import tempfile
import unittest

from harness import compile_program, run, tool

SOURCE = """#include <iostream>
#include <stdexcept>
#include <string>
struct Coins {
    explicit Coins(int n) : count(n) { std::cout << "Coins " << count << "\\n"; }
    ~Coins() { std::cout << "~Coins " << count << "\\n"; }
    void add(int more) {
        count += more;
        std::cout << "now " << count << "\\n";
    }
    int count;
};
void pay(Coins& from, int amount) {
    if (amount > from.count) {
        throw std::runtime_error("short");
    }
}
void shop(Coins& purse) {
    Coins change(1);
    pay(purse, 100);
}
int main() {
    std::string name = "ann";
    Coins purse(7);
    purse.add(8);
    try {
        shop(purse);
    } catch (const std::runtime_error& error) {
        std::cout << "caught " << error.what() << "\\n";
    }
    return 0;
}
"""


class StepViewsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, SOURCE, "-std=c++17")
            cls.results = {}
            for name, options in (("pages", ("--pages", os.path.join(directory, "pages"))), ("events", ())):
                events = os.path.join(directory, name + ".json")
                status, out, err = run(tool("--events", events, *options, program))
                with open(events, encoding="utf-8") as document:
                    cls.results[name] = (status, out.decode(), err, json.load(document))

    def events(self, name="pages"):
        status, _, err, document = self.results[name]
        self.assertEqual((status, err), (0, ""))
        return document["events"]

    def test_a_write_has_the_fields_of_each_live_object_as_it_writes(self):
        # add() runs without statement stops: its write shows the 15 it has just made.
        writes = [event for event in self.events() if event["kind"] == "write" and event["function"] == "Coins::add"]
        self.assertTrue(writes)
        self.assertEqual({write["fields"]["1"]["count"] for write in writes}, {"15"})
        statement = next(event for event in self.events() if event.get("text") == "purse.add(8);")
        self.assertEqual(statement["fields"]["1"]["count"], "7")

    def test_each_frame_of_a_write_has_its_variables(self):
        write = next(event for event in self.events() if event["kind"] == "write" and event["function"] == "Coins::add")
        self.assertEqual([frame["function"] for frame in write["frames"]], ["main", "Coins::add"])
        main, add = write["variables"]
        self.assertEqual(add[0]["name"], "this")
        self.assertEqual(add[0]["object"], 1)
        self.assertEqual(add[1], {"name": "more", "type": "int", "value": "8"})
        by_name = {variable["name"]: variable for variable in main}
        self.assertEqual(by_name["name"]["value"], '"ann"')
        self.assertEqual(by_name["purse"]["object"], 1)
        # The handler's reference is declared below the line that runs: not set yet, where
        # the compiler's scopes have it in view there at all (clang's do, gcc's do not).
        self.assertEqual(by_name.get("error", {"state": "not yet initialised"}).get("state"), "not yet initialised")

    def test_a_statement_has_its_frames_variables_and_a_reference_its_object(self):
        statement = next(event for event in self.events() if event.get("text") == "pay(purse, 100);")
        by_name = {variable["name"]: variable for variable in statement["variables"]}
        self.assertEqual(by_name["purse"]["object"], 1)
        self.assertEqual(by_name["change"]["object"], 2)

    def test_the_throw_the_unwinding_and_the_handler_in_order(self):
        kinds = [(event["kind"], event.get("function") or event.get("type")) for event in self.events()
                 if event["kind"] in ("throw", "dies", "return", "catch")]
        thrown = kinds.index(("throw", "std::runtime_error"))
        self.assertEqual(kinds[thrown + 1 : thrown + 5],
                         [("dies", None), ("return", "pay"), ("return", "shop"), ("catch", None)])
        catch = next(event for event in self.events() if event["kind"] == "catch")
        self.assertEqual([frame["function"] for frame in catch["frames"]], ["main"])

    def test_a_run_without_pages_gathers_none_of_it(self):
        for event in self.events("events"):
            self.assertNotIn(event["kind"], ("throw", "catch"))
            self.assertNotIn("variables", event)
            if event["kind"] == "write":
                self.assertNotIn("fields", event)

    def test_the_unwinding_of_a_callee_is_not_told_as_its_caller_going_on(self):
        # change's destructor runs in shop as the exception leaves it: shop(purse) has not returned.
        lines = self.results["events"][1].split("\n")
        destroyed = lines.index("~Coins 1")
        self.assertEqual(lines[destroyed - 1], '# program.cpp:15  throw std::runtime_error("short");')
        self.assertNotIn("# program.cpp:27  shop(purse);  (after the call returns)", lines)


if __name__ == "__main__":
    unittest.main()
