"""The README's first example is true: its statements are the first lines of
the check it names, in tests.cpp, and the quoted text beside them is the
start of that check's transcript, line for line. A quote followed by "on the
same line" is continued by the next one; any other ends its line.
  python3 check_readme_example.py README TESTS_CPP PROGRAM"""

import re
import subprocess
import sys

QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def example(readme):
    """The check the README names, its statements, and the transcript its comments quote."""
    with open(readme, encoding="utf-8") as text:
        page = text.read()
    check = re.search(r"The first lines of the check `(\w+)`", page).group(1)
    block = re.search(r"```cpp\n(.*?)```", page, re.S).group(1)
    statements, transcript = [], ""
    for line in block.splitlines():
        code, _, comment = line.partition("//")
        if code.strip():
            statements.append(code.strip())
        for quote in QUOTED.finditer(comment):
            transcript += quote.group(1)
            if "on the same line" not in comment[quote.end() :]:
                transcript += "\n"
    return check, statements, transcript


def first_statements(tests_cpp, check, count):
    with open(tests_cpp, encoding="utf-8") as text:
        lines = text.read().splitlines()
    start = lines.index(f"void {check}() {{") + 1
    return [line.strip() for line in lines[start : start + count]]


def main(readme, tests_cpp, program):
    check, statements, transcript = example(readme)
    failures = []
    if not statements or statements != first_statements(tests_cpp, check, len(statements)):
        failures.append(f"the statements are not the first lines of {check} in tests.cpp: {statements}")
    output = subprocess.run([program, check], stdin=subprocess.DEVNULL, capture_output=True, check=True).stdout
    output = output.decode("utf-8").replace("\r\n", "\n")
    if not transcript or not output.startswith(transcript):
        failures.append(f"the quoted lines are not the start of {check}'s transcript:\n{transcript}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
