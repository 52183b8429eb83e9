"""Writes to standard output, through every function, and with AddressSanitizer."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from harness import PATHS, run, stripped


class WritesTest(unittest.TestCase):
    """Every write to standard output is told with the statement that made it, whichever
    function of the C or C++ library it went through."""

    def test_each_write_is_told_with_its_statement_and_all_bytes_are_told(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "events.json")
            status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, "--events", path,
                                    PATHS.output_calls))
            self.assertEqual((status, err), (0, "cerr\n"))
            with open(path, encoding="utf-8") as events:
                trace = json.load(events)
        output = stripped(out)
        self.assertEqual(output, run((PATHS.output_calls,))[1], "the program's output and errno as without the tool")
        self.assertTrue(output.endswith(b"errno 0 1 6 -1\n"), output)
        writes = [event for event in trace["events"] if event["kind"] == "write"]
        self.assertEqual(writes[0]["start"], 0)
        for earlier, later in zip(writes, writes[1:]):
            self.assertEqual(earlier["at"], later["start"], "each byte in one write, none left out")
        self.assertEqual(writes[-1]["at"], len(output))
        source = trace["sources"]["output_calls.cpp"]
        # A word the program writes stands in its statement's line as a string literal; the
        # newlines written alone, the '!' and the last line's numbers have no word.
        told = []
        for write in writes:
            text = output[write["start"] : write["at"]].decode().strip()
            line = source[write["line"] - 1]
            if text and text[0].isalpha() and not text.startswith("errno"):
                self.assertIn(f'"{text.split()[0]}', line, (text, write))
                told.append((text.split()[0], write["function"]))
            elif text == "!":
                self.assertIn("'!'", line)
        self.assertEqual(
            told,
            [("cout", "main"), ("endl", "main"), ("printf", "main"), ("puts", "main"),
             ("fputs", "writeThroughAFunction"), ("twice", "main"), ("fwrite", "main"), ("fprintf", "main"),
             ("dprintf", "main"), ("write", "main")],
        )
        # The statement noted last before each write is the one that made it, the caller's
        # again (as going on) once a call that wrote nothing has returned.
        statement = None
        for event in trace["events"]:
            if event["kind"] == "statement":
                statement = event
            elif event["kind"] == "write":
                self.assertEqual((statement["function"], statement["file"]), (event["function"], event["file"]))
                self.assertTrue(statement["line"] <= event["line"] <= statement["last_line"], (statement, event))
        resumed = [event["text"] for event in trace["events"] if event.get("continued")]
        self.assertEqual(resumed, ["std::cout << \"twice \" << twice(21) << '\\n';"])


class SanitizedTest(unittest.TestCase):
    """A build with AddressSanitizer, whose runtime must come first among the program's
    libraries, is traced with the tool's library preloaded before it."""

    def test_a_build_with_address_sanitizer_is_traced(self):
        # LeakSanitizer cannot run under a debugger (it uses ptrace itself).
        environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
        command = [sys.executable, PATHS.tool, "--gdb", PATHS.gdb, PATHS.asan_program, "a b"]
        done = subprocess.run(command, env=environment, capture_output=True, check=False)
        self.assertEqual((done.returncode, done.stderr), (3, b""))
        plain = subprocess.run([PATHS.asan_program, "a b"], env=environment, capture_output=True, check=False)
        self.assertEqual(stripped(done.stdout), plain.stdout)
        self.assertIn(b"\n#1 dies: counter\n", done.stdout)
