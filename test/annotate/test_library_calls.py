"""The C++ library's functions are never the program's, wherever its headers are (fixture
library_calls.cpp, built against a copy of them outside /usr): std::swap's local is a
temporary, and exit() called through std::for_each is called by main."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import PATHS, run, tool


def cxx_include_directories():
    """The C++ library's header folders that the compiler searches, in its order."""
    done = subprocess.run([PATHS.cxx, "-x", "c++", "-E", "-v", os.devnull, "-o", os.devnull], capture_output=True,
                          text=True, check=True)
    listed = re.search(r"#include <\.\.\.> search starts here:\n(.*?)\nEnd of search list", done.stderr, re.S)
    folders = [os.path.realpath(line.strip()) for line in listed.group(1).split("\n")]
    return [folder for folder in folders if "/c++/" in folder + "/"]


class LibraryCallsTest(unittest.TestCase):
    def test_the_librarys_functions_name_nothing_and_call_nothing(self):
        with tempfile.TemporaryDirectory() as directory:
            flags = ["-nostdinc++"]
            copies = {}
            for folder in cxx_include_directories():
                top = next((copied for copied in copies if folder.startswith(copied + "/")), None)
                if top is None:
                    copies[folder] = os.path.join(directory, f"headers{len(copies)}")
                    shutil.copytree(folder, copies[folder])
                    flags += ["-isystem", copies[folder]]
                else:
                    flags += ["-isystem", copies[top] + folder[len(top):]]
            program = os.path.join(directory, "program")
            source = os.path.join(PATHS.expected, "library_calls.cpp")
            subprocess.run([PATHS.cxx, "-std=c++17", "-O0", "-g", *flags, "-o", program, source], check=True)
            status, out, err = run(tool(program))
        self.assertEqual((status, err), (0, ""))
        notes = [line for line in out.decode().split("\n") if line.startswith("#") and not line.startswith("# ")]
        self.assertEqual(notes, [
            "#1 born: global",
            "#1 born: a",
            "#2 born: b",
            "#3 born: temporary, moved from #1",  # std::swap's local
            "#1 = #2 (move assignment)",
            "#2 = #3 (move assignment)",
            "#3 dies: temporary",
            "#1 dies: global (born in no section; after exit() in main)",
        ])


if __name__ == "__main__":
    unittest.main()
