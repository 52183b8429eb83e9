"""The two C helpers on their own: the write recorder, preloaded into a program run
without gdb, and the cache they are built into."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

from harness import TOOLS, compile_program

sys.path.insert(0, TOOLS)
import native  # noqa: E402  pylint: disable=wrong-import-position

# A fixture: errno after writes that succeed, and a wrapped call (fputs to a stream of the
# program's own) inside which the program's code writes to standard output with write(2).
RECORDED = r"""
#include <cerrno>
#include <cstdio>
#include <unistd.h>

static ssize_t toStandardOutput(void*, const char* bytes, size_t size) {
    return write(STDOUT_FILENO, bytes, size);
}

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    errno = 0;
    std::fputs("first\n", stdout);
    const int afterAWrite = errno;
    cookie_io_functions_t functions = {nullptr, toStandardOutput, nullptr, nullptr};
    FILE* own = fopencookie(nullptr, "w", functions);
    std::setvbuf(own, nullptr, _IONBF, 0);
    std::fputs("through a stream of its own\n", own);
    std::fclose(own);
    std::puts("last");
    close(STDOUT_FILENO);
    errno = 0;
    std::fputs("to standard error\n", stderr);
    std::fprintf(stderr, "errno %d %d\n", afterAWrite, errno);
}
"""
RECORD_HEADER = struct.Struct("=QQQ")


def read_records(path):
    """(start, end) of each record of the write log (formats.md)."""
    with open(path, "rb") as log:
        data = log.read()
    records, index = [], 0
    while index < len(data):
        start, end, count = RECORD_HEADER.unpack_from(data, index)
        records.append((start, end))
        index += RECORD_HEADER.size + 8 * count
    return records


class RecorderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.directory = tempfile.TemporaryDirectory()  # pylint: disable=consider-using-with
        _, cls.program = compile_program(cls.directory.name, RECORDED)
        cls.recorder = native.helpers()[1]

    @classmethod
    def tearDownClass(cls):
        cls.directory.cleanup()

    def recorded_run(self, log):
        """(standard output, standard error) of the fixture with the recorder preloaded, or without it."""
        environment = dict(os.environ)
        if log is not None:
            environment.update(LD_PRELOAD=self.recorder, ANNOTATE_RUN_WRITES=log)
        output = os.path.join(self.directory.name, "output")
        with open(output, "wb") as out:
            done = subprocess.run([self.program], stdout=out, stderr=subprocess.PIPE, env=environment, check=True)
        with open(output, "rb") as written:
            return written.read(), done.stderr

    def test_errno_is_as_the_programs_call_left_it(self):
        plain = self.recorded_run(None)
        self.assertEqual(plain[1], b"to standard error\nerrno 0 0\n")
        # /dev/full: each record the recorder appends fails, with ENOSPC, which the
        # program must not see; with standard output closed, fstat fails with EBADF.
        self.assertEqual(self.recorded_run("/dev/full"), plain)

    def test_each_byte_is_recorded_once_even_when_written_inside_a_wrapped_call(self):
        log = os.path.join(self.directory.name, "writes")
        output, _ = self.recorded_run(log)
        self.assertEqual(output, b"first\nthrough a stream of its own\nlast\n")
        self.assertEqual(read_records(log), [(0, 6), (6, 34), (34, 39)])


class CacheTest(unittest.TestCase):
    """The helpers are built again when anything that makes them changes."""

    def test_a_changed_flag_or_option_builds_them_anew(self):
        recorder_source, recorder_options = native.HELPERS["write_recorder.so"]
        changes = {
            "FLAGS": native.FLAGS + ["-DANNOTATE_RUN_TEST_FLAG"],
            "HELPERS": dict(native.HELPERS, **{"write_recorder.so": (recorder_source,
                                                                      recorder_options + ["-Wl,-O1"])}),
        }
        with tempfile.TemporaryDirectory() as directory, mock.patch.dict(os.environ, XDG_CACHE_HOME=directory):
            first = native.helpers()
            for name, changed in changes.items():
                with self.subTest(changed=name), mock.patch.object(native, name, changed):
                    again = native.helpers()
                    self.assertNotEqual(os.path.dirname(again[0]), os.path.dirname(first[0]))
                    self.assertTrue(all(os.path.isfile(path) for path in again))
            self.assertEqual(native.helpers(), first, "nothing changed: the same build")


if __name__ == "__main__":
    unittest.main()
