"""What the traced program gets and gives back: its argv and environment as in a plain
run, its status, and the files the tool refuses before gdb starts."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from harness import PATHS, compile_program, run, stripped, tool

# A fixture that writes back its argv, argv[0] first, and the environment it was given.
ECHO = r"""
#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[]) {
    for (int i = 0; i < argc; ++i) {
        std::cout << '[' << argv[i] << "]\n";
    }
    for (const char* name : {"SHELL", "LD_PRELOAD", "ANNOTATE_RUN_SHELL", "ANNOTATE_RUN_LAUNCH",
                             "ANNOTATE_RUN_WRITES"}) {
        const char* value = std::getenv(name);
        std::cout << name << ' ' << (value != nullptr ? value : "(unset)") << '\n';
    }
}
"""
# A fixture that tells each of its runs by a line in the file "runs", and has --list.
COUNTED = r"""
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char* argv[]) {
    std::ofstream("runs", std::ios::app) << "run with " << argc - 1 << " arguments\n";
    if (argc == 2 && std::string(argv[1]) == "--list") {
        std::cout << "main\n";
    }
}
"""
# A fixture ended by the signal its argument names, after a line.
SIGNALLED = r"""
#include <csignal>
#include <cstdlib>
#include <iostream>

int main(int, char* argv[]) {
    std::cout << "before the signal" << std::endl;
    std::raise(std::atoi(argv[1]));
    std::cout << "after the signal" << std::endl;
}
"""


class ProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()  # pylint: disable=consider-using-with
        cls.echo = compile_program(cls.directory.name, ECHO, name="arguments")[1]
        cls.signalled = compile_program(cls.directory.name, SIGNALLED, name="signalled")[1]

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def both_runs(self, command, environment):
        """The plain run's (status, output) and the annotated run's (status, output without notes, errors)."""
        options = {"cwd": self.directory.name, "env": environment, "capture_output": True, "check": False}
        plain = subprocess.run(command, stdin=subprocess.DEVNULL, **options)
        traced = subprocess.run(tool(*command), stdin=subprocess.DEVNULL, **options)
        return (plain.returncode, plain.stdout), (traced.returncode, stripped(traced.stdout), traced.stderr)

    def test_argv_and_environment_are_a_plain_runs(self):
        without_shell = {name: value for name, value in os.environ.items() if name != "SHELL"}
        on_path = dict(os.environ, PATH=f"{self.directory.name}{os.pathsep}{os.environ['PATH']}")
        cases = [
            # (what, argv, environment)
            ("empty arguments", ["./arguments", "a", "", "b", ""], os.environ),
            ("the program's own options", ["./arguments", "--fields", "--class", "X", "--section", "main", "--", "-h"],
             os.environ),
            ("a name found on PATH", ["arguments", "x"], on_path),
            ("an absolute path", [self.echo], os.environ),
            ("the user's SHELL", ["./arguments"], dict(os.environ, SHELL="/usr/bin/tclsh")),
            ("no SHELL", ["./arguments"], without_shell),
        ]
        for what, argv, environment in cases:
            with self.subTest(what):
                (plain_status, plain_output), (status, output, errors) = self.both_runs(argv, environment)
                self.assertEqual((plain_status, status, errors), (0, 0, b""))
                self.assertEqual(output, plain_output)
                self.assertIn(f"[{argv[0]}]\n".encode(), output)

    def test_the_program_runs_once_and_only_under_gdb(self):
        with tempfile.TemporaryDirectory() as directory:
            compile_program(directory, COUNTED, name="counted")
            done = subprocess.run(tool("./counted", "x"), cwd=directory, capture_output=True, check=False)
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            with open(os.path.join(directory, "runs"), encoding="utf-8") as runs:
                self.assertEqual(runs.read(), "run with 1 arguments\n")

    def test_a_signal_gives_128_plus_its_number(self):
        for number in (signal.SIGABRT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                (plain_status, plain_output), (status, output, errors) = self.both_runs(
                    [self.signalled, str(int(number))], os.environ)
                self.assertEqual((plain_status, plain_output), (-number, b"before the signal\n"))
                self.assertEqual((status, output), (128 + number, plain_output))
                self.assertEqual(errors.decode(), f"annotate-run: the program was ended by {number.name}\n")

    def test_a_script_or_a_stripped_program_is_told_before_gdb_starts(self):
        with tempfile.TemporaryDirectory() as directory:
            script = os.path.join(directory, "script")
            with open(script, "w", encoding="utf-8") as out:
                out.write("#!/bin/sh\necho from a script\n")
            text = os.path.join(directory, "text")
            with open(text, "w", encoding="utf-8") as out:
                out.write("not a program\n")
            stripped_program = os.path.join(directory, "stripped")
            shutil.copy(PATHS.plain_main, stripped_program)
            subprocess.run(["strip", stripped_program], check=True)
            for path in (script, text):
                os.chmod(path, 0o755)
            cases = [
                (script, "is a script (run by /bin/sh), not a compiled program"),
                (text, "is not a compiled program (no ELF header)"),
                (stripped_program, "is stripped (it has no symbols)"),
            ]
            for path, told in cases:
                with self.subTest(os.path.basename(path)):
                    status, out, err = run(tool(path))
                    self.assertEqual((status, out), (125, b""))
                    self.assertTrue(err.startswith(f"annotate-run: {path} {told}: annotate-run "), err)
                    self.assertIn("a Debug build (-O0 -g)", err)
                    self.assertEqual(err.count("\n"), 1, "one line, no traceback")


if __name__ == "__main__":
    unittest.main()
