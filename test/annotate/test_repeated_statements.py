"""A statement that runs again with no other stop between is noted each time a call runs
it (fixture repeated_statements.cpp): after a recursive call returns into an older call,
in a loop, and in a function that one statement calls twice, whose one call's statement
is noted once."""

import unittest

from harness import PATHS, annotate

# g++ gives a function's closing brace code of its own (the epilogue), which clang++ marks
# with the line of its last statement.
BRACE = PATHS.compiler == "GNU"
DESCENT = ["9  int below = 0;", "10  if (n > 0) {"]
SUM = (DESCENT + ["11  below = sum(n - 1);"]) * 3 + DESCENT + ["13  return below + n;", *["14  }"] * BRACE] * 4
DEPTH = ["17  return n == 0 ? 0 : 1 + depth(n - 1);"] * 3 + ["18  }"] * 3 * BRACE
LOOP = "26  for (int i = 0; i < 3; ++i) {"
PASS = [LOOP, "27  total += twice(i) + twice(i + 1);", "20  return 2 * n;"]
EXPECTED = (["25  int total = sum(3) + depth(2);"] + SUM + DEPTH + PASS * 3
            + [LOOP, '29  std::cout << "total " << total << "\\n";', "total 26", "30  }"])


class RepeatedStatementsTest(unittest.TestCase):
    def test_each_call_notes_the_statements_it_runs(self):
        status, out, err = annotate(PATHS.repeated_statements)
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")[:-1]
        self.assertEqual(lines[0], "# == main ==")
        self.assertEqual([line.removeprefix("# repeated_statements.cpp:") for line in lines[1:]], EXPECTED)


if __name__ == "__main__":
    unittest.main()
