"""Objects made without any call (fixture trivial_copies.cpp): a class that declares only
a destructor is initialised as an aggregate, and copied by its implicit copy constructor,
which is trivial and copies the bytes inline. They are born where the statement that made
them is noted, and their deaths are noted too."""

import unittest

from harness import PATHS, annotate

NOTE = "# trivial_copies.cpp:"
UNSEEN = " (no code of its own made it: a trivial copy, or an aggregate's initialisation)"


class TrivialCopiesTest(unittest.TestCase):
    def test_objects_made_without_a_call_are_born_and_die(self):
        status, out, err = annotate(PATHS.trivial_copies)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out.decode().split("\n")[:-1], [
            "# == main ==",
            NOTE + "20  Tag first{1};", "#1 born: first" + UNSEEN,
            NOTE + "21  Tag second = std::move(first);", "#2 born: second" + UNSEEN,
            NOTE + "22  show(second);", "#3 born: parameter tag of show" + UNSEEN,
            NOTE + '15  std::cout << "tag " << tag.id << "\\n";', "tag 1",
            NOTE + "22  show(second);  (after the call returns)", "~Tag(1)", "#3 dies: parameter tag of show",
            NOTE + '23  std::cout << "ids " << first.id << second.id << "\\n";', "ids 11",
            NOTE + "24  }", "~Tag(1)", "#2 dies: second", "~Tag(1)", "#1 dies: first",
        ])


if __name__ == "__main__":
    unittest.main()
