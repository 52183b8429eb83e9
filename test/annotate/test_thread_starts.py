"""A thread's by-value parameter is made by the C++ library before any statement of the
thread's own: its birth is noted in the thread, under the statement that started it,
noted again there (fixture thread_values.cpp). Which of main's next statement and the
thread's first event comes first is the scheduler's: the tests read each thread's notes
apart, by its markers, and hold in either order."""

import unittest

from harness import PATHS, annotate

FIRST = "# thread_values.cpp:38  std::thread first(job, w);  (this thread's start)"
SECOND = "# thread_values.cpp:40  std::thread second(job, std::move(w));  (this thread's start)"
MARKER = "# -- in "


def by_thread(lines):
    """{thread's marker: [its lines, notes and output, in order]}, main's as "main"."""
    threads, current = {}, "main"
    for line in lines:
        if line.startswith(MARKER):
            current = "main" if line == "# -- in main's thread --" else line
            continue
        threads.setdefault(current, []).append(line)
    return threads


class ThreadStartsTest(unittest.TestCase):
    def setUp(self):
        status, out, err = annotate(PATHS.thread_values)
        self.assertEqual((status, err), (0, ""))
        self.lines = out.decode().split("\n")[:-1]
        self.threads = by_thread(self.lines)

    def test_a_parameter_made_by_the_library_is_noted_under_the_threads_start(self):
        for marker, start, copied, parameter in (
            ("# -- in thread 2 --", FIRST, "#2", "#3"),
            ("# -- in thread 3 --", SECOND, "#4", "#5"),
        ):
            with self.subTest(thread=marker):
                self.assertEqual(self.threads[marker][:4], [
                    start,
                    "move Worker(1)",
                    f"{parameter} born: parameter worker of job, moved from {copied}",
                    '# thread_values.cpp:24  std::cout << "job " << worker.id() << "\\n";',
                ])
        # main's own notes of the statements are there, once each, without the remark.
        self.assertEqual(self.threads["main"].count(FIRST.split("  (")[0]), 1)
        self.assertEqual(sum("(this thread's start)" in line for line in self.lines), 2)

    def test_a_thread_whose_function_runs_first_gets_no_start(self):
        self.assertEqual(self.threads["# -- in thread 4 --"][0],
                         "# thread_values.cpp:29  for (int i = 0; i < times; ++i) {")

    def test_each_marker_is_followed_by_a_note_of_its_thread(self):
        for index, line in enumerate(self.lines):
            if line.startswith(MARKER):
                with self.subTest(line=index + 1):
                    self.assertFalse(self.lines[index + 1].startswith(MARKER), self.lines[index - 2 : index + 3])


if __name__ == "__main__":
    unittest.main()
