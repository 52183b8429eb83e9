"""Objects named as what they are (fixture object_kinds.cpp): a union with a constructor
and a destructor is a class, traced by default; each element of a new[] array is named by
its index; an object built in place in a buffer, and its explicit destructor call; the
exception object of a throw."""

import shutil
import unittest

from harness import PATHS, annotate, run, tool

NOTE = "# object_kinds.cpp:"
EXPECTED = [
    "# == main ==",
    NOTE + "39  const Number number;", "Number()", "#1 born: number",
    NOTE + '40  std::cout << "whole " << number.whole << "\\n";', "whole 1",
    NOTE + "41  Cell* cells = new Cell[2];", "Cell()", "#2 born: cells[0]", "Cell()", "#3 born: cells[1]",
    NOTE + "42  delete[] cells;", "~Cell()", "#3 dies: cells[1]", "~Cell()", "#2 dies: cells[0]",
    NOTE + "44  Cell* built = new (buffer) Cell;", "Cell()", "#4 born: object built in buffer",
    NOTE + "45  built->~Cell();", "~Cell()", "#4 dies: object built in buffer (explicit destructor call)",
    NOTE + "47  throw Oops();", "Oops()", "#5 born: the exception object",
    NOTE + '49  std::cout << "caught\\n";', "caught",
    NOTE + "50  }", "~Oops()", "#5 dies: the exception object",
    NOTE + "51  }", "~Number()", "#1 dies: number",
]


class ObjectKindsTest(unittest.TestCase):
    def test_each_object_is_named_as_what_it_is(self):
        status, out, err = annotate(PATHS.object_kinds)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.decode().split("\n")[:-1], EXPECTED)

    def test_a_union_asked_for_is_named_and_dies(self):
        status, out, err = run(tool("--class", "Number", PATHS.object_kinds))
        self.assertEqual((status, err), (0, ""))
        self.assertEqual([line for line in out.decode().split("\n") if line.startswith("#") and line[1:2].isdigit()],
                         ["#1 born: number", "#1 dies: number"])


@unittest.skipIf(shutil.which("clang++") is None, "clang++ not found (Debian: apt-get install clang)")
class ObjectKindsWhyTest(unittest.TestCase):
    def test_the_reasons_say_how_each_object_is_made_and_ends(self):
        status, out, err = run(tool("--why", PATHS.object_kinds))
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")
        why = {lines[index - 1]: line for index, line in enumerate(lines) if line.startswith("#   why: ")}
        # new[]'s element: a delete[] destroys it, no container (the tool may not tell which);
        # the pointer cells, which points to it, dangles after delete[] ([basic.stc]/4).
        self.assertIn(why.get("#2 dies: cells[0]"), (None, "#   why: delete destroys the heap value",
                                                     "#   why: the pointer cells still points to it, and now dangles: "
                                                     "its lifetime has ended ([basic.life])"))
        self.assertEqual(why["#4 born: object built in buffer"],
                         "#   why: Cell(), for an object that placement new builds in the storage it is given")
        self.assertEqual(why["#4 dies: object built in buffer (explicit destructor call)"],
                         "#   why: an explicit call of its destructor ends its life; no delete runs, the storage is "
                         "not freed")
        self.assertEqual(why["#5 dies: the exception object"],
                         "#   why: the exception object dies as the handler that caught it ends, not by rethrowing")

if __name__ == "__main__":
    unittest.main()
