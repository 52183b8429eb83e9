"""Which builds the tracer takes: optimised ones refused by any -O option, whether the
compiler recorded its options or not; -O0 taken with or without a frame pointer."""

import tempfile
import unittest

from harness import PATHS, run, tool, compile_program

SOURCE = """#include <cstdio>
int twice(int n) {
    int m = n * 2;
    return m;
}
int main(int argc, char**) {
    int total = twice(argc);
    std::printf("%d\\n", total);
    return 0;
}
"""


class BuildFlagsTest(unittest.TestCase):
    def test_optimised_builds_are_refused_and_debug_builds_taken(self):
        recorded = [[], ["-grecord-command-line"]] if PATHS.compiler == "Clang" else [[]]
        cases = [(["-O"], True), (["-Os"], True), (["-Og"], True), (["-Oz"], True),
                 (["-O2", "-fno-omit-frame-pointer"], True), (["-O0", "-fomit-frame-pointer"], False), (["-O0"], False)]
        for record in recorded:
            for flags, refused in cases:
                with self.subTest(flags=flags + record), tempfile.TemporaryDirectory() as directory:
                    source, program = compile_program(directory, SOURCE, *flags, *record)
                    status, out, err = run(tool(program))
                    if refused:
                        self.assertEqual((status, out), (125, b""))
                        self.assertEqual(err, f"annotate-run: {source} is optimised: annotate-run needs a Debug "
                                              "build (-O0 -g)\n")
                    else:
                        self.assertEqual((status, err), (0, ""))
                        self.assertIn(b"# program.cpp:7  int total = twice(argc);", out)
