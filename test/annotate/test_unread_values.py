"""Values gdb cannot read where the tracer looks (fixture unread_values.cpp): clang++
describes a by-value parameter with a location list, and in an outer frame, while a
callee runs, gdb reports it optimised out. That name is then unknown for the moment;
the run goes on, and the object is named where the parameter can be read."""

import unittest

from harness import PATHS, annotate

BIRTHS_AND_DEATHS = [
    "#1 born: parameter cell of keep",
    "#2 born: heap value, moved from #1",  # all's element: a global vector's are not named
    "#1 dies: parameter cell of keep",
    "#3 born: parameter held of Box",
    "#4 born: box.held_, moved from #3",
    "#5 born: box",
    "#3 dies: parameter held of Box",
    "#6 born: parameter cells[0] of sum",
    "#7 born: parameter cells[1] of sum",
    "#8 born: parameter cells[2] of sum",
    "#8 dies: parameter cells[2] of sum",
    "#7 dies: parameter cells[1] of sum",
    "#6 dies: parameter cells[0] of sum",
    "#9 born: temporary",
    "#10 born: heap value, moved from #9",  # the thread's copy of its arguments
    "#11 born: parameter worker of job, moved from #10",
    "#11 dies: parameter worker of job",
    "#10 dies: heap value",
    "#9 dies: temporary",
    "#2 dies: heap value",
    "#4 dies: box.held_",
    "#5 dies: box",
]


class UnreadValuesTest(unittest.TestCase):
    def test_a_parameter_gdb_cannot_read_leaves_the_run_going(self):
        # --events: the steps' walks (calls, pointers) read the frames too.
        for options in ((), ("--events", "/dev/null")):
            with self.subTest(options=options):
                status, out, err = annotate(PATHS.unread_values, *options)
                self.assertEqual((status, err), (0, ""))
                notes = [line for line in out.decode().split("\n") if line.startswith("#") and not line.startswith("# ")]
                self.assertEqual(notes, BIRTHS_AND_DEATHS)
                self.assertIn("\njob 14\n", out.decode())



class ThreadNotesTest(unittest.TestCase):
    def test_the_notes_of_another_thread_say_so(self):
        status, out, err = annotate(PATHS.unread_values)
        self.assertEqual((status, err), (0, ""))
        lines = out.decode().split("\n")
        start = lines.index("# -- in thread 2 --")
        self.assertEqual(lines[start:start + 12], [
            "# -- in thread 2 --",
            "# unread_values.cpp:79  std::thread(job, Worker(7), 2).join();  (this thread's start)",
            "move Worker(7)",
            "#11 born: parameter worker of job, moved from #10",
            '# unread_values.cpp:69  std::cout << "job " << worker.id() * times << "\\n";',
            "job 14",
            "~Worker(7)",
            "#11 dies: parameter worker of job",
            "~Worker(7)",
            "#10 dies: heap value",
            "# -- in main's thread --",
            "# unread_values.cpp:79  std::thread(job, Worker(7), 2).join();  (after the call returns)",
        ])
        self.assertEqual(sum(line.startswith("# -- in ") for line in lines), 2)


if __name__ == "__main__":
    unittest.main()
