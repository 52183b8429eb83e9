"""The fields the notes give (--fields): a derived object's base's members, a std::string
whatever the compiler left of its type, an owning and a moved-from std::unique_ptr, no
pointer to a virtual table (fixture field_shapes.cpp); and a program whose std::cout is
not synchronised with the C library's output."""

import tempfile
import unittest

from harness import PATHS, run, tool, compile_program


class FieldsTest(unittest.TestCase):
    def test_each_objects_fields(self):
        status, out, err = run(tool("--fields", PATHS.field_shapes))
        self.assertEqual((status, err), (0, ""))
        notes = [line for line in out.decode().split("\n") if line.startswith("#") and not line.startswith("# ")]
        self.assertEqual(
            notes,
            [
                "#1 born: rex = {name_ = \"Rex\", age_ = 3}",
                "#2 born: first = {held = std::unique_ptr<int> = {get() = an object}}",
                "#3 born: second, moved from #2 = {held = std::unique_ptr<int> = {get() = an object}}",
                "#3 dies: second = {held = std::unique_ptr<int> = {get() = an object}}",
                "#2 dies: first = {held = std::unique_ptr<int> = {get() = nullptr}}",
                "#1 dies: rex = {name_ = \"Rex\", age_ = 3}",
            ],
        )


class StreamSyncTest(unittest.TestCase):
    def test_sync_with_stdio_false_is_told(self):
        source = '#include <iostream>\nint main() {\n    std::ios_base::sync_with_stdio(false);\n' \
                 '    std::cout << "fast\\n";\n}\n'
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, source)
            status, out, err = run(tool(program))
            synchronised = run(tool(compile_program(directory, source.replace("false", "true"), name="p2")[1]))
        self.assertEqual((status, out.count(b"fast\n")), (0, 1))
        self.assertEqual(err, "annotate-run: the program calls std::ios_base::sync_with_stdio(false), so std::cout "
                              "holds its output until it is flushed: the notes may come before the output they "
                              "belong to\n")
        self.assertEqual(synchronised[2], "", "sync_with_stdio(true) changes nothing")
