"""Which statement each note names: shapes whose code the compilers mark with another
line (fixture statement_shapes.cpp), a second source file, a program compiled with
relative names and traced from elsewhere, and the finder's reading of literals."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import PATHS, TOOLS, compile_program, run, tool, STATEMENT

sys.path.insert(0, os.path.join(TOOLS, "tracer"))
import statements  # noqa: E402  (the finder imports no gdb)


def statement_lines(out):
    """(file:line, the line right after the note) of each statement note, in order."""
    lines = out.decode().split("\n")
    return [(f"{STATEMENT.match(line).group(1)}:{STATEMENT.match(line).group(2)}", lines[index + 1])
            for index, line in enumerate(lines) if STATEMENT.match(line)]


class StatementShapesTest(unittest.TestCase):
    def setUp(self):
        status, self.out, err = run(tool(PATHS.statement_shapes))
        self.assertEqual((status, err), (0, ""))
        self.lines = self.out.decode().split("\n")

    def following(self, note):
        """The lines after a note, up to the next statement note."""
        start = self.lines.index(note) + 1
        end = next(index for index in range(start, len(self.lines)) if STATEMENT.match(self.lines[index]))
        return self.lines[start:end]

    def test_an_initializer_lists_copies_are_its_statements(self):
        # gcc marks the list's array with main's closing brace, before the statement's own code.
        self.assertEqual(self.lines[1], "# statement_shapes.cpp:11  std::vector<Coin> purse{Coin(1), Coin(2)};")
        self.assertEqual(self.following(self.lines[1])[:2], ["Coin(1)", "#1 born: temporary"])
        self.assertNotIn("# statement_shapes.cpp:27  }", self.lines[:self.lines.index("a costs 1")])

    def test_a_range_for_with_a_structured_binding_notes_its_body_before_its_output(self):
        # clang marks the binding's reads, inside the body's statement, with the for line.
        head = "# statement_shapes.cpp:13  for (const auto& [name, price] : prices) {"
        body = '# statement_shapes.cpp:14  std::cout << name << " costs " << price << "\\n";'
        start = self.lines.index(head)
        self.assertEqual(self.lines[start : start + 6], [head, body, "a costs 1", head, body, "b costs 2"])

    def test_a_lambdas_capture_is_a_copy_that_dies_with_its_closure(self):
        self.assertIn("#6 born: show.lucky, copy of #5", self.lines)
        end = self.lines.index("# statement_shapes.cpp:27  }")
        self.assertEqual(self.lines[end + 1 : end + 3], ["~Coin(7)", "#6 dies: show.lucky"],
                         "the closure dies at main's end, under its note")

    def test_literals_do_not_hide_the_next_statement(self):
        self.assertIn("# statement_shapes.cpp:19  int big = 1'000;", self.lines)
        notes = [line for line in self.lines if line.startswith("# statement_shapes.cpp:2")]
        first = self.lines.index('# statement_shapes.cpp:22  std::cout << big << "\\n";')
        self.assertEqual(self.lines[first : first + 4],
                         ["# statement_shapes.cpp:22  std::cout << big << \"\\n\";", "1000",
                          "# statement_shapes.cpp:22  std::cout << \"second on the line\\n\";", "second on the line"],
                         "each statement of the line has its note, before its own output")
        self.assertIn('# statement_shapes.cpp:23  std::cout << R"(a"b)" << "\\n";', notes)
        self.assertIn('# statement_shapes.cpp:25  std::cout << "after raw\\n";', notes)

    def test_a_second_source_files_statements_are_noted(self):
        self.assertEqual(self.following("# statement_shapes_other.cpp:5  Coin counter(limit);"),
                         ["Coin(3)", "#7 born: counter in countCoins"])
        self.assertIn('# statement_shapes_other.cpp:6  std::cout << "counting to " << counter.value << "\\n";',
                      self.lines)


class BindingLoopTest(unittest.TestCase):
    """A range-for over a structured binding whose second body statement reads a binding
    first (fixture binding_loops.cpp): each pass notes the head once, then its body."""

    def test_a_binding_read_that_begins_a_statement_is_that_statements(self):
        with open(os.path.join(PATHS.expected, "binding_loops.cpp"), encoding="utf-8") as source:
            text = source.read()
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, text, "-std=c++17", name="binding_loops")
            status, out, err = run(tool(program))
        self.assertEqual((status, err), (0, ""))
        head = "# binding_loops.cpp:10  for (auto& [key, count] : stock) {"
        first = "# binding_loops.cpp:11  count += 1;"
        second = '# binding_loops.cpp:12  std::cout << key << " -> " << count << "\\n";'
        lines = out.decode().split("\n")
        start = lines.index(head)
        self.assertEqual(lines[start : start + 10],
                         [head, first, second, "fig -> 2", head, first, second, "kiwi -> 5", head,
                          "# binding_loops.cpp:14  return 0;"])


class RelativeSourcesTest(unittest.TestCase):
    """A program compiled with relative file names, traced from another folder."""

    def test_sources_are_found_through_the_compilation_folder_and_a_missing_one_is_told(self):
        with tempfile.TemporaryDirectory() as directory:
            built = os.path.join(directory, "built")
            os.mkdir(built)
            for name in ("statement_shapes.cpp", "statement_shapes_other.cpp", "statement_shapes.h"):
                shutil.copy(os.path.join(PATHS.expected, name), built)
            subprocess.run([PATHS.cxx, "-std=c++17", "-O0", "-g", "-o", "shapes", "statement_shapes.cpp",
                            "statement_shapes_other.cpp"], cwd=built, check=True)
            program = os.path.join(built, "shapes")
            elsewhere = os.path.join(directory, "elsewhere")
            os.mkdir(elsewhere)
            events = os.path.join(directory, "events.json")
            done = subprocess.run(tool("--events", events, program), cwd=elsewhere, capture_output=True, check=False)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            self.assertIn(b"# statement_shapes.cpp:11  std::vector<Coin> purse{Coin(1), Coin(2)};", done.stdout)
            self.assertIn(b"# statement_shapes_other.cpp:5  Coin counter(limit);", done.stdout)
            os.remove(os.path.join(built, "statement_shapes_other.cpp"))
            done = subprocess.run(tool("--events", events, program), cwd=elsewhere, capture_output=True, check=False)
            with open(events, encoding="utf-8") as document:
                warnings = json.load(document).get("warnings")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.decode(), f"annotate-run: {warnings[0]}\n")
        self.assertNotIn(b"statement_shapes_other.cpp:5", done.stdout)
        self.assertEqual(warnings, [f"{built}/statement_shapes_other.cpp: a source of the program that cannot be "
                                    "found; its statements get no notes"])


class FinderTest(unittest.TestCase):
    """The statement finder masks literals as the language reads them."""

    def test_quotes_that_open_no_literal(self):
        cases = (
            ("int big = 1'000; f();", "int big = 1'000; f();"),
            ("x = 0x1'F'F; c = ';';", "x = 0x1'F'F; c = ' ';"),
            ('s = R"(a"b;)"; f();', 's = R"      "; f();'),
            ('s = u8R"d(q)";)d"; f();', 's = u8R"        "; f();'),
            ('s = "a\\"b;"; f();', 's = "     "; f();'),
        )
        for text, masked in cases:
            with self.subTest(text):
                self.assertEqual(statements.masked(text, literals=True), masked)

    def test_statements_after_a_separator_and_a_raw_string_are_their_own(self):
        source = statements.Source(["int main() {", "    int n = 1'000;", '    auto s = R"(a"b)";', "    f(n);", "}"])
        source.add_function(1)
        self.assertEqual([source.statement(line, 1)[2] for line in (2, 3, 4)],
                         ["int n = 1'000;", 'auto s = R"(a"b)";', "f(n);"])
