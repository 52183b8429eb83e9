"""Statements that share a line, each noted on its own from the DWARF line table's
columns (fixture statement_columns.cpp), and a lambda's body, with either compiler;
the reader of those columns (line_columns.py) on small programs built here, checked
against readelf; and where a program's line table has no columns, a shared line
noted as one statement, as before."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import PATHS, TOOLS, STATEMENT, compile_program, page_data, run, tool

sys.path.insert(0, TOOLS)
sys.path.insert(0, os.path.join(TOOLS, "tracer"))
# pylint: disable=wrong-import-position  (found through the path above; none imports gdb)
import line_columns  # noqa: E402
import program_file  # noqa: E402
import statement_columns  # noqa: E402
import statements  # noqa: E402

NOTE = "# statement_columns.cpp:{}  {}"
# readelf's decoded line table: file, line (or '-' at a sequence's end), address, view, 'x' for is_stmt.
DECODED = re.compile(r"^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+)(?:\s+\d+)?\s*(x?)$")


def note(line, text):
    return NOTE.format(line, text)


class SharedLinesTest(unittest.TestCase):
    """The fixture's notes: each statement of a shared line before the work it does."""

    def setUp(self):
        self.events_path = os.path.join(tempfile.mkdtemp(), "events.json")
        self.addCleanup(shutil.rmtree, os.path.dirname(self.events_path))
        status, out, err = run(tool("--events", self.events_path, PATHS.statement_columns))
        self.assertEqual((status, err), (0, ""))
        self.lines = out.decode().split("\n")

    def between(self, first_note, next_note):
        start = self.lines.index(first_note)
        return self.lines[start : self.lines.index(next_note, start + 1)]

    def test_two_declarations_on_a_line_each_note_their_birth(self):
        self.assertEqual(self.between(note(18, "Tally a(1);"), note(19, "a = b;")),
                         [note(18, "Tally a(1);"), "Tally(1)", "#1 born: a",
                          note(18, "Tally b = a;"), "copy Tally(1)", "#2 born: b, copy of #1"])

    def test_a_call_that_returns_into_the_second_statement_does_not_note_the_first_again(self):
        # b = Tally(3): the constructor returns into the second statement before its operator=.
        self.assertEqual(self.between(note(19, "a = b;"), note(20, "for (int i = 5; i < 7; ++i) {")),
                         [note(19, "a = b;"), "assign Tally(1)", "#1 = #2 (copy assignment)",
                          note(19, "b = Tally(3);"), "Tally(3)", "#3 born: temporary", "assign Tally(3)",
                          "#2 = #3 (copy assignment)", "~Tally(3)", "#3 dies: temporary"])

    def test_a_loop_on_one_line_notes_its_head_and_body_each_time(self):
        head, body = note(20, "for (int i = 5; i < 7; ++i) {"), note(20, "Tally each(i);  (then, on the same line: })")
        self.assertEqual(self.between(head, note(21, "if (a.count > 0) {")),
                         [head, body, "Tally(5)", "#4 born: each", "~Tally(5)", "#4 dies: each",
                          head, body, "Tally(6)", "#5 born: each", "~Tally(6)", "#5 dies: each", head])

    def test_a_statement_after_a_block_on_its_line_is_noted_where_its_code_begins(self):
        # clang puts the code of `b = a;` after code marked with other lines.
        self.assertEqual(self.between(note(21, "if (a.count > 0) {"), note(23, "auto add = [&a](int n) {")),
                         [note(21, "if (a.count > 0) {"), note(21, "Tally inner(9);  (then, on the same line: })"),
                          "Tally(9)", "#6 born: inner", "~Tally(9)", "#6 dies: inner",
                          note(21, "b = a;"), "assign Tally(1)", "#2 = #1 (copy assignment)"])

    def test_a_lambdas_body_statements_are_noted_when_it_is_called(self):
        start = self.lines.index(note(27, "add(4);"))
        notes = [line for line in self.lines[start:] if STATEMENT.match(line)][:5]
        self.assertEqual(notes, [note(27, "add(4);"), note(24, "Tally step(n);"), note(25, "a = step;"),
                                 note(26, "}  (then, on the same line: ;)"),
                                 note(28, 'auto show = [&a]() { std::cout << "a is " << a.count << "\\n"; };')])
        step = self.lines.index(note(24, "Tally step(n);"))
        # Named alike with either compiler, whose names for the lambda differ (gcc's
        # operator()(int) const, clang's main::$_0::operator()(int) const).
        self.assertEqual(self.lines[step + 1 : step + 6],
                         ["Tally(4)", "#7 born: step in a lambda", note(25, "a = step;"), "assign Tally(4)",
                          "#1 = #7 (copy assignment)"])
        # A lambda on one line: its body's statement, under the call's note.
        call = self.lines.index(note(29, "show();"))
        self.assertEqual(self.lines[call + 1 : call + 3],
                         [note(28, 'std::cout << "a is " << a.count << "\\n";'), "a is 4"])

    def test_a_loop_in_a_lambda_on_one_line_is_noted_among_its_statements(self):
        # gdb gives gcc's lambda a second location on its line, where the loop begins.
        call = self.lines.index(note(34, 'std::cout << "sum " << sum() << "\\n";'))
        head, body = note(32, "for (int c : counts) {"), note(32, "s += c;")
        # What the caller writes after the lambda returned is the caller's statement's.
        self.assertEqual(self.lines[call + 1 : call + 10],
                         [note(32, "int s = 0;"), head, body, head, body, head, note(32, "return s;"),
                          note(34, 'std::cout << "sum " << sum() << "\\n";') + "  (after the call returns)", "sum 3"])

    def test_the_events_give_each_statement_its_column(self):
        with open(self.events_path, encoding="utf-8") as document:
            events = json.load(document)["events"]
        placed = [(event["line"], event["column"], event["text"]) for event in events
                  if event["kind"] == "statement" and event["line"] in (18, 19)]
        self.assertEqual(placed, [(18, 5, "Tally a(1);"), (18, 17, "Tally b = a;"),
                                  (19, 5, "a = b;"), (19, 12, "b = Tally(3);")])
        self.assertFalse([event for event in events if event.get("rest_of_line") and event["line"] in (18, 19)])


    def test_a_step_page_names_each_statement_of_a_shared_line_by_its_own_text(self):
        pages = os.path.join(os.path.dirname(self.events_path), "pages")
        status, _, err = run(tool("--pages", pages, PATHS.statement_columns))
        self.assertEqual((status, err), (0, ""))
        data = page_data(os.path.join(pages, "main.html"))
        shared = [(step["frames"][-1]["line"], step.get("text")) for step in data["steps"]
                  if step["kind"] == "statement" and step["frames"][-1]["line"] in (18, 19, 27)]
        self.assertEqual(shared, [(18, "Tally a(1);"), (18, "Tally b = a;"), (19, "a = b;"), (19, "b = Tally(3);"),
                                  (27, None)])  # add(4): a line of one statement is its own text

class WithoutColumnsTest(unittest.TestCase):
    """A line table without columns (-gno-column-info): a shared line is one statement."""

    def test_a_shared_line_is_one_note_with_the_rest_of_the_line(self):
        status, out, err = run(tool(PATHS.no_columns))
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")
        start = lines.index(note(18, "Tally a(1);  (then, on the same line: Tally b = a;)"))
        self.assertEqual(lines[start + 1 : start + 6],
                         ["Tally(1)", "#1 born: a", "copy Tally(1)", "#2 born: b, copy of #1",
                          note(19, "a = b;  (then, on the same line: b = Tally(3);)")])


class LineColumnsTest(unittest.TestCase):
    """line_columns.rows on a program built here, each DWARF version the compilers write."""

    SOURCE = ("int twice(int n) { return n * 2; }\n"
              "int main() {\n"
              "    int a = twice(1); int b = twice(a);\n"
              "    return a + b;\n"
              "}\n")

    def build(self, *flags):
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        return compile_program(directory, self.SOURCE, *flags)

    def test_rows_are_readelfs_with_the_statements_columns(self):
        if shutil.which("readelf") is None:
            self.skipTest("readelf not found (Debian: binutils)")
        for flags in (("-gdwarf-5",), ("-gdwarf-4",)):
            with self.subTest(flags=flags):
                source, program = self.build(*flags)
                self.assertEqual(self.read(program), readelf_rows(program))
                # Line 3's two statements: columns 5 to 21, and 23 to 39.
                columns = {row.column for row in line_columns.rows(program) if row.file == source and row.line == 3}
                self.assertTrue(any(5 <= column <= 21 for column in columns), columns)
                self.assertTrue(any(23 <= column <= 39 for column in columns), columns)
        with self.subTest("rational-demo: many units, the library's inline functions, longer address steps"):
            self.assertEqual(self.read(PATHS.rational_demo), readelf_rows(PATHS.rational_demo))

    @staticmethod
    def read(program):
        return [(row.address, None if row.end_sequence else row.line, None if row.end_sequence else row.is_stmt)
                for row in line_columns.rows(program)]

    def test_the_compressed_sections_are_read(self):
        if shutil.which("objcopy") is None:
            self.skipTest("objcopy not found (Debian: binutils)")
        # Enough lines that zlib makes the table smaller: objcopy leaves a section that it would not.
        functions = "".join(f"int f{index}(int n) {{\n    return n + {index};\n}}\n" for index in range(200))
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        _, plain = compile_program(directory, functions + "int main() { return f0(1); }\n", "-gdwarf-5")
        program = plain + "-compressed"
        subprocess.run(["objcopy", "--compress-debug-sections", plain, program], check=True)
        with open(program, "rb") as opened:
            table = program_file.section_table(opened, opened.read(64))
        self.assertTrue(table[".debug_line"][0] & line_columns.SHF_COMPRESSED, "objcopy left .debug_line as it was")
        self.assertEqual(line_columns.rows(program), line_columns.rows(plain))

    def test_a_file_without_a_line_table_is_told(self):
        _, program = self.build("-g0")
        with self.assertRaisesRegex(line_columns.LineTableError, "has no .debug_line section"):
            line_columns.rows(program)
        self.assertIsNone(statement_columns.program_rows(program))
        with self.assertRaisesRegex(line_columns.LineTableError, "is not an ELF file"):
            line_columns.rows(os.path.join(PATHS.expected, "statement_columns.cpp"))


def readelf_rows(program):
    """(address, line, is_stmt) of each row of the program's line table as readelf decodes it
    (None, None at a sequence's end)."""
    decoded = subprocess.run(["readelf", "--debug-dump=decodedline", program], capture_output=True, check=True,
                             text=True).stdout
    found = []
    for line in decoded.split("\n"):
        match = DECODED.match(line.strip())
        if match:
            end = match.group(2) == "-"
            found.append((int(match.group(3), 16), None if end else int(match.group(2)),
                          None if end else bool(match.group(4))))
    return found


def row(address, line, column, path="/src/a.cpp", end=False):
    return line_columns.Row(address, path, line, column, True, end)


class PlacementTest(unittest.TestCase):
    """Where the breakpoints of a shared line's statements go, from rows made here."""

    # Line 3: `    a = b; b = T(3);`, statements at columns 4 and 11 (from 0).
    SHARED = {3: [(4, 3, 10), (11, 3, 20)]}

    def test_each_statement_begins_where_its_first_code_does(self):
        rows = [row(0x10, 2, 5), row(0x18, 3, 7), row(0x20, 3, 16), row(0x28, 3, 0), row(0x2C, 3, 14),
                row(0x30, 4, 5), row(0x40, 3, 16), row(0x48, 4, 1, end=True)]
        code = statement_columns.ranges(rows, "/src/a.cpp", 0x1000)
        starts, spans = statement_columns.placements(code, [(0x1010, 0x1048, self.SHARED)])
        # Column 0 is no statement's; the second statement's code after it, and again after
        # line 4 (its clean-up), is no new start.
        self.assertEqual(starts, [(0x1018, 3, 4), (0x1020, 3, 11)])
        self.assertEqual(spans, [(0x1018, 0x1020, 3, 4), (0x1020, 0x1028, 3, 11), (0x102C, 0x1030, 3, 11),
                                 (0x1040, 0x1048, 3, 11)])
        starts, _ = statement_columns.placements(code, [(0x1010, 0x1048, self.SHARED)], loops={(3, 11)})
        self.assertEqual(starts, [(0x1018, 3, 4), (0x1020, 3, 11), (0x102C, 3, 11), (0x1040, 3, 11)],
                         "a loop's head begins again after other code")

    def test_code_outside_the_function_and_rows_of_other_files_are_not_its(self):
        rows = [row(0x10, 3, 7), row(0x18, 3, 16, path="/src/b.h"), row(0x20, 3, 16), row(0x30, 3, 16, end=True)]
        code = statement_columns.ranges(rows, "/src/a.cpp", 0)
        self.assertEqual(statement_columns.placements(code, [(0x18, 0x30, self.SHARED)])[0], [(0x20, 3, 11)])

    def test_a_block_end_after_a_statement_is_that_statements(self):
        # `for (...) { T t(i); }`: the closing brace's code (t's destructor) is the body's.
        shared = {5: [(4, 5, 33), (34, 5, 42)]}
        self.assertEqual([statement_columns.statement_at(shared[5], column) for column in (5, 30, 36, 44, 0)],
                         [4, 4, 34, 34, None])

    def test_the_offset_of_the_running_program_is_checked_before_columns_are_used(self):
        rows = [row(0x10, 2, 5), row(0x18, 3, 7), row(0x20, 3, 16), row(0x30, 4, 1, end=True)]
        self.assertEqual(statement_columns.load_bias({0x5010: 2, 0x5018: 3, 0x5030: 0}, rows, "/src/a.cpp"), 0x5000)
        self.assertIsNone(statement_columns.load_bias({0x5010: 2, 0x5019: 3}, rows, "/src/a.cpp"),
                          "a row of gdb's that no DWARF row matches")
        self.assertIsNone(statement_columns.load_bias({0x5010: 2}, rows, "/src/other.cpp"))
        without = [line_columns.Row(*each[:3], 0, *each[4:]) for each in rows]
        self.assertIsNone(statement_columns.load_bias({0x5010: 2, 0x5018: 3}, without, "/src/a.cpp"),
                          "a line table without columns")


class SharedLinesFinderTest(unittest.TestCase):
    """The lines on which two statements or more begin; a block's end and a for's head are one."""

    def test_shared_lines(self):
        source = statements.Source([
            "int main() {",
            "    int a = 1; int b = 2;",
            "    for (int i = 0; i < 2; ++i) { f(i); }",
            "    if (a) { f(a);",
            "    }",
            "    g(); }",
        ])
        source.add_function(1)
        self.assertEqual(source.shared_lines(1), {2: [(4, 2, 14), (15, 2, 25)], 3: [(4, 3, 33), (34, 3, 39)],
                                                  4: [(4, 4, 12), (13, 4, 18)]})
        self.assertEqual(source.statement(2, 1)[2:], ("int a = 1;", "int b = 2;", 4))
        source.separate.add((2, 15))
        self.assertEqual(source.statement(2, 1, 15)[2:], ("int b = 2;", "", 15))
        self.assertEqual(source.statement(2, 1)[2:], ("int a = 1;", "", 4), "the next one has its own note")


class CodeAfterOtherLinesTest(unittest.TestCase):
    """clang puts the code of a shared line's last statement after code marked with the
    function's closing line (the objects' clean-up): it is that statement's beginning, not
    clean-up of its line's first statement."""

    SOURCE = """#include <iostream>
struct Tally {
    int count;
    explicit Tally(int c) : count(c) { std::cout << "Tally(" << count << ")\\n"; }
    ~Tally() { std::cout << "~Tally(" << count << ")\\n"; }
};
int twice(int n) {
    std::cout << "twice " << n << "\\n";
    return n * 2;
}
int main() {
    Tally c(twice(1)); Tally d(twice(2));
    int x = 0; if (x == 0) { Tally e(9); } x = twice(x);
}
"""

    def test_the_statement_is_noted(self):
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, self.SOURCE)
            status, out, err = run(tool(program))
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")
        start = lines.index("# program.cpp:13  Tally e(9);  (then, on the same line: })")
        self.assertEqual(lines[start + 1 : start + 7], ["Tally(9)", "#3 born: e", "~Tally(9)", "#3 dies: e",
                                                        "# program.cpp:13  x = twice(x);",
                                                        '# program.cpp:8  std::cout << "twice " << n << "\\n";'])
        self.assertEqual(lines[lines.index("# program.cpp:12  Tally d(twice(2));") - 3 :][:3],
                         ["# program.cpp:12  Tally c(twice(1));  (after the call returns)", "Tally(2)", "#1 born: c"])


class LambdaArgumentTest(unittest.TestCase):
    """A lambda given to a call on one line: its body's statement is noted, not the call's again."""

    SOURCE = """#include <algorithm>
#include <iostream>
#include <vector>
struct Tally {
    explicit Tally(int c) { std::cout << "Tally(" << c << ")\\n"; }
    ~Tally() { std::cout << "~Tally\\n"; }
};
int main() {
    std::vector<int> numbers{1};
    std::for_each(numbers.begin(), numbers.end(), [](int n) { Tally t(n); });
}
"""

    def test_the_body_is_noted(self):
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, self.SOURCE)
            status, out, err = run(tool(program))
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")
        call = lines.index(
            "# program.cpp:10  std::for_each(numbers.begin(), numbers.end(), [](int n) { Tally t(n); });")
        self.assertEqual(lines[call + 1 : call + 3], ["# program.cpp:10  Tally t(n);", "Tally(1)"])
        self.assertRegex(lines[call + 3], r"^#1 born: t in \S")  # the lambda's name is each compiler's


class LambdaFinderTest(unittest.TestCase):
    """The finder reads a lambda's body where the lambda is inside a statement."""

    def test_a_lambdas_body_inside_a_call(self):
        source = statements.Source([
            "int main() {",
            "    apply(v, [](int n) { show(n); });",
            "    apply(v, [&] { show(1); show(2); });",
            "    int x = pick(S{1}, 2); f(x);",
            "}",
        ])
        for line in (1, 2, 3):
            source.add_function(line)
        self.assertEqual([source.statement(line, line)[2] for line in (2, 3)], ["show(n);", "show(1);"])
        self.assertEqual(source.statement(2, 1)[2], "apply(v, [](int n) { show(n); });")
        self.assertEqual(source.shared_lines(1), {4: [(4, 4, 26), (27, 4, 32)]},
                         "a braced initializer inside parentheses is no block")
