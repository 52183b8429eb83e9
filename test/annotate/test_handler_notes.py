"""Notes under the statement whose code runs, where the compilers lay that code out
elsewhere (fixture handler_notes.cpp): a handler's copy of its exception, the statement
after a handler, a function's end after a handler, and a write by a traced class's member
called through the reference that a call returns."""

import unittest

from harness import PATHS, Run

NOTE = "# handler_notes.cpp:"


class HandlerNotesTest(unittest.TestCase):
    def setUp(self):
        self.run = Run(self, PATHS.handler_notes)  # one run: harness.run keeps its result

    def test_a_handlers_copy_of_the_exception_is_noted_under_the_handler(self):
        self.assertEqual(self.run.segment("throw Error(1);"), ["Error(1)", "#2 born: the exception object"])
        self.assertEqual(self.run.segment("catch (Error e) {"), ["copy Error(1)", "#3 born: e, copy of #2"])
        # Rethrown from a callee's handler.
        self.assertEqual(self.run.segment("throw;"), [])
        self.assertEqual(self.run.segment("catch (Error e) {", 1), ["copy Error(2)", "#6 born: e, copy of #5"])

    def test_the_statement_after_a_handler_is_noted_before_its_events(self):
        # gcc lays its code out after the handler, then jumps back to the throw.
        self.assertEqual(self.run.segment("throw Error(3);"), ["Error(3)", "#4 born: the exception object"])

    def test_a_function_ends_under_its_closing_brace(self):
        # gcc lays caughtAll's handler out after its closing brace's code.
        lines = self.run.lines
        after = lines.index(NOTE + '55  std::cout << "after\\n";')
        self.assertEqual(lines[after:after + 5], [NOTE + '55  std::cout << "after\\n";', "after", NOTE + "56  }",
                                                  "~Error(4)", "#7 dies: first in caughtAll"])
        end = lines.index(NOTE + '82  std::cout << "end\\n";')
        self.assertEqual(lines[end:], [NOTE + '82  std::cout << "end\\n";', "end", NOTE + "83  }", "~Error(0)",
                                       "#1 dies: kept", "~Log()",
                                       "#9 dies: log in theLog (born in main; after main returned)"])

    def test_a_members_write_through_a_returned_reference_is_the_callers_statements(self):
        lines = self.run.lines
        self.assertEqual(lines.count("noted"), 2)
        self.assertEqual([lines[index - 1] for index, line in enumerate(lines) if line == "noted"],
                         [NOTE + f"{line}  theLog().note();  (after the call returns)" for line in (80, 81)])


if __name__ == "__main__":
    unittest.main()
