"""The tool's failures and the program's: status, message, nothing left behind."""

import json
import os
import resource
import signal
import subprocess
import sys
import textwrap
import tempfile
import time
import unittest

from harness import (PATHS, run, stripped, annotate, tool_in, processes_naming, TOOLS, tool, children, alive,
                     compile_program)


class ErrorTest(unittest.TestCase):
    def test_a_build_without_debug_information_is_refused(self):
        status, out, err = annotate(PATHS.no_debug)
        self.assertEqual((status, out), (125, b""))
        self.assertIn("Debug build", err)

    def test_the_programs_status_and_standard_error_come_through(self):
        status, out, err = annotate(PATHS.rational_demo, "testNothing")
        self.assertEqual((status, out), (2, b""))
        self.assertIn("rational-demo: no check or option 'testNothing'", err)


class FailureTest(unittest.TestCase):
    """The tool's own failures: status 125 and the reason, the program stopped, nothing left behind."""

    def compile(self, directory, source_text):
        source = os.path.join(directory, "program.cpp")
        with open(source, "w", encoding="utf-8") as out:
            out.write(source_text)
        program = os.path.join(directory, "program")
        subprocess.run([PATHS.cxx, "-O0", "-g", "-o", program, source], check=True)
        return source, program

    def test_an_optimised_build_is_refused(self):
        # The fixture is built with the preset's flags (clang-annotate records them); the
        # program built here has its options recorded by g++ only, so that with clang++
        # the tool must tell from the code itself.
        status, out, err = annotate(PATHS.optimised)
        self.assertEqual((status, out), (125, b""))
        self.assertIn("is optimised: annotate-run needs a Debug build (-O0 -g)", err)
        with tempfile.TemporaryDirectory() as directory:
            source = os.path.join(directory, "program.cpp")
            with open(source, "w", encoding="utf-8") as out:
                out.write("#include <cstdio>\nint main() {\n    std::puts(\"optimised\");\n}\n")
            program = os.path.join(directory, "program")
            subprocess.run([PATHS.cxx, "-O2", "-g", "-o", program, source], check=True)
            status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program))
        self.assertEqual((status, out), (125, b""))
        self.assertIn("program.cpp is optimised", err)

    def test_a_source_changed_after_the_build_is_refused(self):
        text = '#include <cstdio>\nint main() {\n    std::puts("one");\n    std::puts("two");\n}\n'
        with tempfile.TemporaryDirectory() as directory:
            source, program = self.compile(directory, text)
            os.utime(source, (os.path.getmtime(program) + 10,) * 2)
            status, _, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program))
            self.assertEqual(status, 125)
            self.assertIn("program.cpp is newer than", err)
            self.assertIn("rebuild", err)
            with open(source, "w", encoding="utf-8") as out:
                out.write(text.replace('    std::puts("one");\n', "\n"))
            os.utime(source, (os.path.getmtime(program) - 10,) * 2)
            status, _, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program, "again"))
            self.assertEqual(status, 125)
            self.assertIn("no longer matches the program (its line 3 has no code", err)

    def test_a_missing_source_is_told(self):
        with tempfile.TemporaryDirectory() as directory:
            source, program = self.compile(directory, "int main() {\n    return 0;\n}\n")
            os.remove(source)
            status, out, err = run((sys.executable, PATHS.tool, "--gdb", PATHS.gdb, program))
        self.assertEqual((status, out), (125, b""))
        self.assertIn(f"annotate-run: cannot read {source}, a source of the program: No such file or directory", err)

    def test_a_failing_callback_stops_the_program_and_reports_its_traceback(self):
        # The tracer as annotate-run runs it, with a statement callback made to fail.
        sys.path.insert(0, TOOLS)
        import run as tool_run  # pylint: disable=import-outside-toplevel

        with tempfile.TemporaryDirectory() as directory:
            failing = os.path.join(directory, "failing.py")
            with open(failing, "w", encoding="utf-8") as out:
                out.write("def failing(*_):\n    raise ValueError('a callback failed here')\n"
                          "import statement_notes\nstatement_notes.StatementNotes.event = failing\n")
            command, environment, paths = tool_run.debugger_run(PATHS.gdb, PATHS.learner_shapes,
                                                                [PATHS.learner_shapes], [], directory,
                                                                scripts=[failing])
            done = subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True, check=False)
            self.assertEqual(done.returncode, 0, done.stdout)
            with open(paths["events.json"], encoding="utf-8") as events:
                result = json.load(events)
            with open(paths["output"], "rb") as output:
                written = output.read()
        self.assertEqual(result["error"], "a callback failed while tracing the program")
        self.assertIn("ValueError: a callback failed here", result["traceback"])
        self.assertEqual(written, b"", "the program was stopped at its first statement")

    def test_the_helpers_build_without_a_warning(self):
        sys.path.insert(0, TOOLS)
        import native  # pylint: disable=import-outside-toplevel

        compiler = {"GNU": "gcc", "Clang": "clang"}[PATHS.compiler]
        with tempfile.TemporaryDirectory() as directory:
            built = os.path.join(directory, "built")
            warnings = native.build([compiler], built)
            self.assertEqual(sorted(os.listdir(built)), ["launcher", "write_recorder.so"])
        self.assertEqual(warnings, "")

    def test_helpers_that_cannot_be_built_are_told(self):
        cases = (
            ({"CC": "/nonexistent/cc"}, "no C compiler /nonexistent/cc to build its helpers (from $CC)"),
            ({"CC": "false"}, "cannot build its helper launcher.c with false"),
            ({"XDG_CACHE_HOME": "{directory}/a cache"}, "LD_PRELOAD cannot name a path with a space or a colon"),
            ({"XDG_CACHE_HOME": "{directory}/file/cache"}, "Not a directory (XDG_CACHE_HOME names the folder"),
        )
        for changes, told in cases:
            with self.subTest(**changes), tempfile.TemporaryDirectory() as directory:
                with open(os.path.join(directory, "file"), "w", encoding="utf-8"):
                    pass
                environment = dict(os.environ, XDG_CACHE_HOME=os.path.join(directory, "cache"))
                environment.update({name: value.format(directory=directory) for name, value in changes.items()})
                command = [sys.executable, PATHS.tool, "--gdb", PATHS.gdb, PATHS.plain_main]
                done = subprocess.run(command, env=environment, capture_output=True, check=False)
                self.assertEqual((done.returncode, done.stdout), (125, b""))
                self.assertIn(told, done.stderr.decode())

    def test_a_wrong_gdb_path_is_told_as_such(self):
        status, out, err = run((sys.executable, PATHS.tool, "--gdb", "/nonexistent/gdb", PATHS.plain_main))
        self.assertEqual((status, out, err), (125, b"", "annotate-run: --gdb /nonexistent/gdb: no program there\n"))

    def test_the_usage_line_makes_args_optional(self):
        status, out, _ = run((sys.executable, PATHS.tool, "--help"))
        self.assertEqual(status, 0)
        self.assertTrue(out.decode().startswith("usage: annotate-run [OPTION]... [--class NAME]... PROGRAM [ARGS...]"))

    def test_a_missing_python3_is_named(self):
        done = subprocess.run([PATHS.tool], env={"PATH": "/nonexistent"}, capture_output=True, check=False)
        self.assertEqual(done.returncode, 127)
        self.assertIn(b"python3", done.stderr)

    def test_a_timeout_stops_gdb_and_the_program_and_removes_the_files(self):
        with tempfile.TemporaryDirectory() as directory:
            # testStream waits for its input, which never comes.
            tool = tool_in(directory, "--timeout", "3", PATHS.rational_demo, "testStream", stdin=subprocess.PIPE)
            tool.wait(timeout=60)
            out, err = tool.stdout.read(), tool.stderr.read()
            for stream in (tool.stdin, tool.stdout, tool.stderr):
                stream.close()
            self.assertEqual(tool.returncode, 125)
            self.assertIn(b"took longer than 3 s", err)
            self.assertEqual((os.listdir(directory), processes_naming(directory)), ([], []))
        # What the program wrote before it waited, its plain run's start, with the notes.
        self.assertIn(b"until then, with its notes", err)
        self.assertIn(b"\n# == testStream ==\n", b"\n" + out)
        plain = run((PATHS.rational_demo, "testStream"))[1]
        self.assertTrue(stripped(out).endswith(b"nom = ") and plain.startswith(stripped(out)), out)

    def test_the_processes_the_program_forked_are_stopped_with_it(self):
        # A child and a grandchild in a session of its own, left running when the program
        # ends, or is stopped by --timeout.
        for arguments in (("wait",), ()):
            with self.subTest(arguments=arguments), tempfile.TemporaryDirectory() as directory, \
                    tempfile.TemporaryDirectory() as pid_directory:
                pid_file = os.path.join(pid_directory, "pids")
                tool = tool_in(directory, "--timeout", "3", PATHS.forked_children, pid_file, *arguments,
                               stdin=subprocess.PIPE)
                try:
                    tool.wait(timeout=60)  # its standard input kept open: the program waits
                    out, err = tool.stdout.read(), tool.stderr.read()
                finally:
                    tool.kill()
                    for stream in (tool.stdin, tool.stdout, tool.stderr):
                        stream.close()
                    forked = []
                    if os.path.exists(pid_file):
                        with open(pid_file, encoding="ascii") as pids:
                            forked = [int(pid) for pid in pids.read().split()]
                    left = [pid for pid in forked if alive(pid)]
                    for pid in left:
                        os.kill(pid, signal.SIGKILL)
                self.assertEqual(len(forked), 2)
                self.assertEqual(left, [])
                self.assertEqual((tool.returncode, b"took longer" in err), (125, True) if arguments else (0, False),
                                 err)
                self.assertIn(b"left two processes behind\n", out)
                self.assertEqual((os.listdir(directory), processes_naming(directory)), ([], []))

    def started_in(self, directory):
        """annotate-run on a program that waits for its input, once gdb is running it."""
        tool = tool_in(directory, PATHS.rational_demo, "testStream", stdin=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while not processes_naming(directory + "/annotate-run.") and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(1)  # gdb is running the program, which waits for its input
        return tool

    def test_sighup_sigterm_and_sigint_stop_gdb_and_the_program_and_remove_the_files(self):
        for number in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as directory:
                tool = self.started_in(directory)
                tool.send_signal(number)
                out, err = tool.communicate(timeout=60)
                self.assertEqual((tool.returncode, out), (128 + number, b""))
                self.assertIn(f"stopped by {number.name}".encode(), err)
                self.assertEqual((os.listdir(directory), processes_naming(directory)), ([], []))

    def test_gdb_and_the_program_die_with_the_tool(self):
        # SIGKILL leaves the tool no time to stop them, nor to remove its files.
        with tempfile.TemporaryDirectory() as directory:
            tool = self.started_in(directory)
            debuggers = processes_naming(directory)
            running = debuggers + [child for debugger in debuggers for child in children(debugger)]
            self.assertEqual(len(running), 2, "gdb and the program")
            tool.kill()
            tool.wait(timeout=60)  # its standard input kept open: the program still waits
            deadline = time.monotonic() + 10
            while any(map(alive, running)) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual([pid for pid in running if alive(pid)], [])
            for stream in (tool.stdin, tool.stdout, tool.stderr):
                stream.close()

    def test_a_limit_on_file_size_or_memory_is_told(self):
        cases = [
            # (limit, its value, what the tool says)
            (resource.RLIMIT_FSIZE, 4096, "the size of a file is limited to 4096 bytes (ulimit -f)"),
            (resource.RLIMIT_AS, 64 * 2**20, "memory is limited to 64 MiB (ulimit -v or -d)"),
        ]
        for kind, value, told in cases:
            with self.subTest(told):
                done = subprocess.run(tool(PATHS.rational_demo, *["testSetGet"] * 20), capture_output=True,
                                      stdin=subprocess.DEVNULL, check=False,
                                      preexec_fn=lambda kind=kind, value=value: resource.setrlimit(kind,
                                                                                                   (value, value)))
                err = done.stderr.decode()
                self.assertEqual(done.returncode, 125, err)
                self.assertTrue(err.startswith(f"annotate-run: {told}"), err)
                self.assertNotIn("MemoryError", err)
                self.assertNotIn("struct.error", err)


class AddressSpaceTest(unittest.TestCase):
    """Under a limit on the address space that gdb needs nearly all of, gdb once hung at
    random until --timeout: its worker threads' malloc arenas (64 MiB of address space
    each) ran out, and gdb deadlocked or looped. Now each limit gives one outcome, at once."""

    def under_limit(self, limit, *arguments):
        def limited():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # gdb aborts when it runs out: no core file

        return subprocess.Popen(tool("--timeout", "30", *arguments), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=limited)

    def test_a_run_near_the_limit_ends_promptly_with_the_reason(self):
        # Each limit twice, four runs at a time: the hang came in about one run in eight.
        limits = [mib * 2**20 for mib in range(150, 270, 10) for _ in range(2)]
        for start in range(0, len(limits), 4):
            started = [(limit, self.under_limit(limit, PATHS.plain_main)) for limit in limits[start:start + 4]]
            for limit, tool_run in started:
                out, err = tool_run.communicate(timeout=90)
                with self.subTest(mib=limit // 2**20):
                    self.assertNotIn(b"took longer", err)
                    if tool_run.returncode != 0:
                        self.assertEqual(tool_run.returncode, 125, err)
                        self.assertTrue(err.startswith(f"annotate-run: memory is limited to {limit // 2**20} MiB"
                                                       .encode()), err)

    def test_the_program_gets_the_users_glibc_tunables(self):
        # gdb's own tunables are not the program's.
        with tempfile.TemporaryDirectory() as directory:
            _, program = compile_program(directory, textwrap.dedent("""\
                #include <cstdlib>
                #include <iostream>
                int main() {
                    const char* tunables = std::getenv("GLIBC_TUNABLES");
                    std::cout << (tunables ? tunables : "(none)") << '\\n';
                }
                """))
            for users in (None, "glibc.malloc.check=0"):
                with self.subTest(users=users):
                    environment = {key: value for key, value in os.environ.items() if key != "GLIBC_TUNABLES"}
                    if users is not None:
                        environment["GLIBC_TUNABLES"] = users
                    done = subprocess.run(tool(program), env=environment, stdin=subprocess.DEVNULL,
                                          capture_output=True, check=False,
                                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (2**32, 2**32)))
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(stripped(done.stdout), f"{users or '(none)'}\n".encode())


class StoppedWhileExplainingTest(unittest.TestCase):
    """A signal that comes while --why has clang++ read the sources, after the run, stops the
    tool as it stops the run: the message and 128 + N, no traceback, clang++ stopped too
    (a signal sent to the tool alone does not reach it), nothing left behind."""

    def test_sigint_sigterm_and_sighup_stop_clang_too(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name), tempfile.TemporaryDirectory() as directory, \
                    tempfile.TemporaryDirectory() as clang_directory:
                # A clang++ that takes its time and says when it started.
                started = os.path.join(clang_directory, "started")
                clang = os.path.join(clang_directory, "clang++")
                with open(clang, "w", encoding="utf-8") as out:
                    out.write(f"#!/bin/sh\necho $$ >> '{started}'\nexec sleep 60\n")
                os.chmod(clang, 0o755)
                tool = tool_in(directory, "--why", "--clang", clang, PATHS.why_learner, "movedButCopied")
                deadline = time.monotonic() + 30
                while not os.path.exists(started) and time.monotonic() < deadline:
                    time.sleep(0.1)
                with open(started, encoding="ascii") as pids:
                    clangs = [int(pid) for pid in pids.read().split()]
                tool.send_signal(number)
                out, err = tool.communicate(timeout=30)
                self.assertEqual((tool.returncode, out, err.decode()),
                                 (128 + number, b"", f"annotate-run: stopped by {number.name}\n"))
                self.assertEqual([pid for pid in clangs if alive(pid)], [])
                self.assertEqual(os.listdir(directory), [])
