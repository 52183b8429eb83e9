#!/usr/bin/env python3
"""Checks the exercises of a page of documentation: their numbers, their answers and
the starting points of annotate-serve that they name.

An exercise is a list item "N. *Predict, then check.*" or "N. *Change one thing*",
under the heading of a check or demonstration ("### 2. `testSign`: ..." or
"### `testSetGet`: ..."), and goes on over the lines indented under it.

1. The exercises are numbered 1, 2, 3 ... in the order they stand on the page.
2. Each links to its own answer, [Answer N](#answer-N), and the page has one heading
   "### Answer N" for each exercise, in the same order, and no other.
3. Each "Change one thing" names, as `#start=NAME`, the starting point of the check
   it stands under; and every `#start=NAME` of the page is one of annotate-serve's
   starting points (tools/serve/starts.py).

  check_exercises.py --root DIR PAGE
"""
import argparse
import re
import sys
from pathlib import Path

EXERCISE = re.compile(r"(\d+)\. \*(Predict, then check|Change one thing)\.?\*")
CHECK_HEADING = re.compile(r"### (?:\d+\. )?`(\w+)`: ")
ANSWER_HEADING = re.compile(r"### Answer (\d+)")
ANSWER_LINK = re.compile(r"\[Answer (\d+)\]\(#answer-(\d+)\)")
START = re.compile(r"#start=([^`\s)]+)")


def exercises(lines):
    """Each exercise: (page line, number, kind, the check it stands under, its text)."""
    found = []
    check = None
    n = 0
    while n < len(lines):
        heading = CHECK_HEADING.match(lines[n])
        if heading:
            check = heading.group(1)
        elif lines[n].startswith("## ") or (lines[n].startswith("### ") and not lines[n].startswith("#### ")):
            check = None
        item = EXERCISE.match(lines[n])
        if not item:
            n += 1
            continue
        start = n
        text = [lines[n]]
        n += 1
        while n < len(lines) and lines[n].startswith("   "):
            text.append(lines[n])
            n += 1
        found.append((start + 1, int(item.group(1)), item.group(2), check, " ".join(text)))
    return found


def faults_of(lines, start_names):
    faults = []
    found = exercises(lines)
    if not found:
        return ["no exercises found"]
    for expected, (line, number, _, _, _) in enumerate(found, 1):
        if number != expected:
            faults.append(f"{line}: exercise {number} stands where exercise {expected} should, in reading order")
            break
    for line, number, _, _, text in found:
        links = ANSWER_LINK.findall(text)
        if links != [(str(number), str(number))]:
            faults.append(f"{line}: exercise {number} links to {links or 'no answer'}, not to its own answer")
    answers = [(k + 1, int(m.group(1))) for k, text in enumerate(lines) if (m := ANSWER_HEADING.fullmatch(text))]
    numbers = [number for _, number, _, _, _ in found]
    if [number for _, number in answers] != numbers:
        missing = [number for number in numbers if number not in {each for _, each in answers}]
        extra = [number for _, number in answers if number not in numbers]
        said = "; ".join(filter(None, [missing and f"no answer to exercise {', '.join(map(str, missing))}",
                                       extra and f"an answer to no exercise: {', '.join(map(str, extra))}"]))
        faults.append(f"the answers do not follow the exercises, one each, in order{': ' + said if said else ''}")
    for line, number, kind, check, text in found:
        if kind != "Change one thing":
            continue
        named = START.findall(text)
        if named != [check]:
            faults.append(f"{line}: exercise {number}, under {check}, names the starting point "
                          f"{named or 'none'}, not #start={check}")
    for k, text in enumerate(lines):
        for name in START.findall(text):
            if name not in start_names:
                faults.append(f"{k + 1}: annotate-serve has no starting point {name}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=Path)
    parser.add_argument("page", type=Path)
    arguments = parser.parse_args()
    sys.path.insert(0, str(arguments.root / "tools" / "serve"))
    from starts import starting_points  # the server's own list, read from the sources

    start_names = {point["name"] for point in starting_points()}
    lines = arguments.page.read_text(encoding="utf-8").splitlines()
    faults = faults_of(lines, start_names)
    for fault in faults:
        print(f"{arguments.page}:{fault}" if fault[0].isdigit() else f"{arguments.page}: {fault}", file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"{len(exercises(lines))} exercises in reading order, each with its answer and its starting point")


if __name__ == "__main__":
    main()
