"""Which builds the tracer takes: optimised ones refused by any -O option, whether the
compiler recorded its options or not; -O0 taken with or without a frame pointer."""

import os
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
# A main that g++ begins with an inlined library call, and where clang++ inlines constructors.
with open(os.path.join(PATHS.expected, "optimised_start.cpp"), encoding="utf-8") as fixture:
    INLINING = fixture.read()
REFUSED = ("is optimised: annotate-run needs a Debug build (-O0 -g), not an optimised one such as CMake's "
           "RelWithDebInfo (-O2 -g)\n")


class BuildFlagsTest(unittest.TestCase):
    def test_optimised_builds_are_refused_and_debug_builds_taken(self):
        recorded = [[], ["-grecord-command-line"]] if PATHS.compiler == "Clang" else [[]]
        cases = [(["-O"], True), (["-Os"], True), (["-Og"], True), (["-Oz"], True),
                 (["-O2", "-fno-omit-frame-pointer"], True), (["-O0", "-fomit-frame-pointer"], False), (["-O0"], False)]
        inlining = [["-O2"], ["-O2", "-fno-omit-frame-pointer"], ["-O3"], ["-O1"], ["-Og"]]
        for record in recorded:
            for text, flags, refused in [(SOURCE, *case) for case in cases] + [(INLINING, each, True)
                                                                                 for each in inlining]:
                with self.subTest(flags=flags + record, inlining=text is INLINING), \
                        tempfile.TemporaryDirectory() as directory:
                    source, program = compile_program(directory, text, *flags, *record)
                    status, out, err = run(tool(program))
                    if refused:
                        self.assertEqual((status, out), (125, b""), err)
                        self.assertEqual(err, f"annotate-run: {source} {REFUSED}")
                    else:
                        self.assertEqual((status, err), (0, ""))
                        self.assertIn(b"# program.cpp:7  int total = twice(argc);", out)
