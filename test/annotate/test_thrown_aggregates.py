"""An exception object that no constructor makes (an aggregate with a traced destructor) is
born at its throw and dies at the end of the handler that took it (fixture
thrown_aggregates.cpp): "built by aggregate initialisation" only where the throw builds it
with braces from other than a Tag; a copy of a Tag, braced or not, is said to be either."""

import unittest

from harness import PATHS, annotate

AGGREGATE = "(built by aggregate initialisation: no constructor ran)"
EITHER = "(no code of its own made it: a trivial copy, or an aggregate's initialisation)"
EXPECTED = [
    "27  fail();", "11  throw Tag{4};", f"#1 born: the exception object {AGGREGATE}",
    '29  std::cout << "caught " << tag.code << "\\n";', "caught 4", "30  }", "~Tag(4)", "#1 dies: the exception object",
    "32  again(5);", "13  throw Tag{code};", f"#2 born: the exception object {AGGREGATE}",
    f"#3 born: tag {EITHER}",  # the handler's parameter, a trivial copy of the exception object
    '34  std::cout << "caught " << tag.code << "\\n";', "caught 5", "35  }",
    "~Tag(5)", "#3 dies: tag", "~Tag(5)", "#2 dies: the exception object",
    "37  copied();", "16  Tag tag{6};", f"#4 born: tag in copied {EITHER}",
    "17  throw Tag{tag};", f"#5 born: the exception object {EITHER}",
    # The unwinding destroys the thrower's local: no return to the caller comes between.
    "~Tag(6)", "#4 dies: tag in copied",
    '39  std::cout << "caught\\n";', "caught", "40  }", "~Tag(6)", "#5 dies: the exception object",
    "42  plain();", "21  Tag tag{7};", f"#6 born: tag in plain {EITHER}",
    "22  throw tag;", f"#7 born: the exception object {EITHER}",
    "~Tag(7)", "#6 dies: tag in plain",
    '44  std::cout << "caught\\n";', "caught", "45  }", "~Tag(7)", "#7 dies: the exception object",
    "46  }",
]


class ThrownAggregatesTest(unittest.TestCase):
    def test_each_exception_object_is_born_at_its_throw_and_dies_at_its_handlers_end(self):
        status, out, err = annotate(PATHS.thrown_aggregates)
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")[:-1]
        self.assertEqual(lines[0], "# == main ==")
        self.assertEqual([line.removeprefix("# thrown_aggregates.cpp:") for line in lines[1:]], EXPECTED)


if __name__ == "__main__":
    unittest.main()
