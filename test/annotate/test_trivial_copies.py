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
            NOTE + "21  Tag first{1};", "#1 born: first" + UNSEEN,
            NOTE + "22  Tag second = std::move(first);", "#2 born: second" + UNSEEN,
            NOTE + "23  show(second);", "#3 born: parameter tag of show" + UNSEEN,
            NOTE + '16  std::cout << "tag " << tag.id << "\\n";', "tag 1",
            NOTE + "23  show(second);  (after the call returns)", "~Tag(1)", "#3 dies: parameter tag of show",
            NOTE + '24  std::cout << "ids " << first.id << second.id << "\\n";', "ids 11",
            *[line for each in (2, 3) for line in (
                NOTE + "25  for (int i = 2; i < 4; ++i) {", NOTE + "26  const Tag each{i};",
                f"#{each + 2} born: each" + UNSEEN, NOTE + '27  std::cout << "each " << each.id << "\\n";',
                f"each {each}", NOTE + "28  }", f"~Tag({each})", f"#{each + 2} dies: each")],
            NOTE + "25  for (int i = 2; i < 4; ++i) {",
            # The exception object, made by an aggregate's initialisation, is born at the throw. The
            # handler's copy is born before the handler's first statement, and dies first.
            NOTE + "30  throw Tag{4};",
            "#6 born: the exception object (built by aggregate initialisation: no constructor ran)",
            "#7 born: caught" + UNSEEN,
            NOTE + '32  std::cout << "caught " << caught.id << "\\n";', "caught 4",
            NOTE + "33  }", "~Tag(4)", "#7 dies: caught", "~Tag(4)", "#6 dies: the exception object",
            # Its scope in clang's debug information goes on past the handler: it is not born again.
            NOTE + '34  std::cout << "after\\n";', "after",
            NOTE + "35  }", "~Tag(1)", "#2 dies: second", "~Tag(1)", "#1 dies: first",
        ])


if __name__ == "__main__":
    unittest.main()
