"""The tracer's reading of the write recorder's log: whole records, and a log cut inside a
record (a file size or memory limit) told as the tool's failure, never a Python error."""

import os
import struct
import subprocess
import tempfile
import unittest

from harness import PATHS, TOOLS

READER = """
import sys
sys.path.insert(0, {tracer!r})
import writes
try:
    print(list(writes.read_write_log({log!r})))
except writes.TraceError as error:
    print("TraceError:", error)
"""


def read_log(data):
    """What the tracer reads from a log of these bytes, inside gdb (writes.py imports gdb)."""
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "writes")
        with open(log, "wb") as out:
            out.write(data)
        script = os.path.join(directory, "read.py")
        with open(script, "w", encoding="utf-8") as out:
            out.write(READER.format(tracer=os.path.join(TOOLS, "tracer"), log=log))
        done = subprocess.run([PATHS.gdb, "-nx", "-batch", "-x", script], capture_output=True, text=True, check=False)
    return done.stdout.strip()


def record(start, end, *frames):
    return struct.pack("=3Q", start, end, len(frames)) + struct.pack(f"={len(frames)}Q", *frames)


class WriteLogTest(unittest.TestCase):
    def test_whole_records_are_read(self):
        self.assertEqual(read_log(record(0, 4, 0x10, 0x20) + record(4, 9)), "[(0, 4, (16, 32)), (4, 9, ())]")

    def test_a_cut_log_is_the_tools_failure(self):
        whole = record(0, 4, 0x10, 0x20)
        cases = (
            (whole + whole[:10], "10 bytes of a 24-byte header"),
            (whole + whole[:30], "6 bytes of 16 of return addresses"),
            (whole + struct.pack("=3Q", 4, 9, 1 << 60), "a header that says 1152921504606846976 return addresses"),
        )
        for data, told in cases:
            with self.subTest(told):
                self.assertEqual(read_log(data), f"TraceError: the write recorder's log ends inside a record ({told}): "
                                                 "was its file's size or the memory limited (ulimit -f, ulimit -v)?")
