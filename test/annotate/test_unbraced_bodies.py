"""The body of an if or of a loop written without braces is a statement of its own,
noted each time it runs, on the head's line or on the next (fixture unbraced_bodies.cpp);
so is continue, braced or not."""

import unittest

from harness import PATHS, annotate

FOR_HEAD = "14  for (int i = 0; i < 3; ++i)"
SAY = '7  std::cout << "say " << i << "\\n";'
LOOP = "15  for (int i = 0; i < 4; ++i) {"
IF_HEAD = "16  if (i % 2 == 0)"
WHILE = "21  while (n < 3) {"
PASS = ["22  ++n;", "23  if (n == 2) {"]
# Each note (its line and text, after the file's name) and each line of output, in order.
EXPECTED = (
    [FOR_HEAD, "14  say(i);", SAY, "say 0", FOR_HEAD, "14  say(i);", SAY, "say 1", FOR_HEAD, "14  say(i);", SAY,
     "say 2", FOR_HEAD]
    + [LOOP, IF_HEAD, "17  continue;", LOOP, IF_HEAD, "18  say(10 + i);", SAY, "say 11"]
    + [LOOP, IF_HEAD, "17  continue;", LOOP, IF_HEAD, "18  say(10 + i);", SAY, "say 13", LOOP]
    + ["20  int n = 0;", WHILE, *PASS, "26  say(20 + n);", SAY, "say 21", WHILE, *PASS, "24  continue;", WHILE,
       *PASS, "26  say(20 + n);", SAY, "say 23", WHILE]
    + ["28  if (n == 3)", "28  say(30);", SAY, "say 30", "31  }"]
)


class UnbracedBodiesTest(unittest.TestCase):
    def test_each_body_and_each_continue_is_noted_each_time_it_runs(self):
        status, out, err = annotate(PATHS.unbraced_bodies)
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")[:-1]
        self.assertEqual(lines[0], "# == main ==")
        self.assertEqual([line.removeprefix("# unbraced_bodies.cpp:") for line in lines[1:]], EXPECTED)


if __name__ == "__main__":
    unittest.main()
