"""annotate-run's first words: its version, what it needs, a source file given for a
program, and its launcher, which a POSIX sh runs."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import PATHS, run


class CommandLineTest(unittest.TestCase):
    def test_version_names_the_tool_and_the_projects_version(self):
        status, out, err = run((sys.executable, PATHS.tool, "--version"))
        self.assertEqual((status, out.decode(), err), (0, f"annotate-run {PATHS.version}\n", ""))

    def test_without_a_program_it_says_that_program_is_needed_and_args_are_not(self):
        status, out, err = run((sys.executable, PATHS.tool, "--fields"))
        self.assertEqual((status, out), (2, b""))
        last = err.splitlines()[-1]
        self.assertIn("PROGRAM is needed", last)
        self.assertNotIn("ARGS", last.split("PROGRAM is needed")[0])
        self.assertNotIn("the following arguments are required", err)

    def test_a_source_file_gets_the_command_that_builds_it(self):
        cases = (
            ("overload/rational/app.cpp", "g++ -std=c++17 -O0 -g overload/rational/app.cpp -o overload/rational/app",
             "annotate-run overload/rational/app"),
            ("mine.cc", "g++ -std=c++17 -O0 -g mine.cc -o mine", "annotate-run ./mine"),
            ("my program.cxx", "g++ -std=c++17 -O0 -g 'my program.cxx' -o 'my program'",
             "annotate-run './my program'"),
        )
        for source, build, then in cases:
            with self.subTest(source=source), tempfile.TemporaryDirectory() as directory:
                path = os.path.join(directory, source)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as written:
                    written.write("int main() {}\n")
                done = subprocess.run((sys.executable, os.path.abspath(PATHS.tool), "--gdb", PATHS.gdb, source),
                                      cwd=directory, capture_output=True, check=False, stdin=subprocess.DEVNULL)
                err = done.stderr.decode()
                self.assertEqual((done.returncode, done.stdout), (125, b""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn("is C++ source, not a program", err)
                self.assertIn(build, err)
                self.assertIn(then, err)

    def test_a_missing_source_file_is_no_program_either(self):
        status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "/nonexistent/prog.cpp"))
        self.assertEqual((status, out), (125, b""))
        self.assertIn("g++ -std=c++17 -O0 -g /nonexistent/prog.cpp -o /nonexistent/prog", err)


class LauncherTest(unittest.TestCase):
    """The launcher is a POSIX sh script, which starts python3 from PATH: no bash, and
    no env that splits its words, is needed."""

    def test_sh_runs_the_launcher(self):
        status, out, err = run(("sh", PATHS.tool, "--version"))
        self.assertEqual((status, out.decode(), err), (0, f"annotate-run {PATHS.version}\n", ""))

    def test_it_runs_through_a_link_with_python3_alone_on_path(self):
        with tempfile.TemporaryDirectory() as directory:
            folder = os.path.join(directory, "bin")
            os.mkdir(folder)
            os.symlink(sys.executable, os.path.join(folder, "python3"))
            os.symlink(os.path.abspath(PATHS.tool), os.path.join(folder, "annotate-run"))
            done = subprocess.run(("sh", "-c", "annotate-run --help"), env={"PATH": folder},
                                  executable=shutil.which("sh"), capture_output=True, check=False)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(done.stdout.startswith(b"usage: annotate-run "))


if __name__ == "__main__":
    unittest.main()
