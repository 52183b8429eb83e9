#!/usr/bin/env python3
"""Checks the changes to Rational that a page of documentation proposes, with one
compiler: each is made to a copy of the sources, rational-demo is built with it in
the three builds, and the runs are compared with the expected transcripts.

A change is a list of items, each of one line of overload/rational/Rational.h or
Rational.cpp (an item may go on over lines indented by two blanks):

  - in `Rational.h`, `OLD` becomes `NEW`      the one line holding OLD holds NEW there
  - in `Rational.h`, the line `OLD` goes      the one line holding OLD goes
  - in `Rational.cpp`, the definition `OLD` goes, to its closing brace
                                              the lines from the one holding OLD to the
                                              next "}" in the first column go

What it does to the transcripts is said after the list, before the next heading
or change: either a sentence that starts "No line of the transcript changes" (every
run below is as expected), or one or more blocks

  ```changes NAME...                          NAME is rational-demo.1234, say: the lines
  -LINE                                       of that input's run that go, and those that
  +LINE                                       come, in order, in every build that has an
  ```                                         expected run of it; the other runs as expected

A block ```cpp with-change there is the body of a main, in a file that includes
the changed Rational.h and <iostream>: it must compile without a warning.

  check_fixes.py --root DIR --golden DIR --compiler PATH --work DIR [--jobs N]
                 [--at-least N] [--one-build] PAGE
"""
import argparse
import concurrent.futures
import difflib
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-fdiagnostics-color=never"]
FILES = {"Rational.h": "overload/rational/Rational.h", "Rational.cpp": "overload/rational/Rational.cpp"}
# Each build: its name in the golden folder, and its options.
BUILDS = {
    "rational-demo": ["-std=c++17"],
    "rational-demo-no-elision": ["-std=c++14", "-fno-elide-constructors"],
    "rational-demo-cxx17-no-elision": ["-std=c++17", "-fno-elide-constructors"],
}
# Each run: the part of the golden name after the build's, its input and its arguments.
RUNS = {"1234": ("rational-demo.1234.input", []), "3050": ("rational-demo.3050.input", []),
        "testSetGet": ("empty.input", ["testSetGet"])}
ITEM = re.compile(r"- in `([^`]+)`, (.*)")
BECOMES = re.compile(r"`([^`]+)` becomes `([^`]+)`;?")
LINE_GOES = re.compile(r"the line `([^`]+)` goes;?")
DEFINITION_GOES = re.compile(r"the definition `([^`]+)` goes, to its closing brace;?")
UNCHANGED = "No line of the transcript changes"
RUN_TIMEOUT_SECONDS = 20


class PageError(Exception):
    pass


@dataclass
class Edit:
    line: int  # of the page, from 1
    file: str  # a key of FILES
    old: str
    new: object  # the new text, or None when the line goes, or "definition"


@dataclass
class Change:
    line: int
    edits: list
    changes: dict = field(default_factory=dict)  # run name -> the -/+ lines, or {} when none change
    probes: list = field(default_factory=list)  # (page line, body) of each ```cpp with-change


def parse(lines):
    changes = []
    n = 0
    while n < len(lines):
        if not ITEM.match(lines[n]):
            n += 1
            continue
        items = []
        while n < len(lines) and ITEM.match(lines[n]):
            start, text = n, lines[n]
            n += 1
            while n < len(lines) and lines[n].startswith("  ") and not lines[n].lstrip().startswith("- "):
                text += " " + lines[n].strip()
                n += 1
            items.append((start + 1, text))
        if not any(ITEM.match(text).group(1) in FILES for _, text in items):
            continue
        change = Change(line=items[0][0], edits=[])
        for line, text in items:
            file, what = ITEM.match(text).groups()
            if file not in FILES:
                raise PageError(f"{line}: a change to '{file}', which is not one of {', '.join(FILES)}")
            if BECOMES.fullmatch(what):
                old, new = BECOMES.fullmatch(what).groups()
            elif LINE_GOES.fullmatch(what):
                old, new = LINE_GOES.fullmatch(what).group(1), None
            elif DEFINITION_GOES.fullmatch(what):
                old, new = DEFINITION_GOES.fullmatch(what).group(1), "definition"
            else:
                raise PageError(f"{line}: a change this check cannot read: '{what}'")
            change.edits.append(Edit(line, file, old, new))
        claimed = False
        while n < len(lines) and not lines[n].startswith("#") and not ITEM.match(lines[n]):
            fence = re.fullmatch(r"```changes((?: \S+)+)", lines[n])
            if fence:
                end = n + 1
                while end < len(lines) and lines[end] != "```":
                    end += 1
                body = lines[n + 1:end]
                if any(not text.startswith(("-", "+")) for text in body):
                    raise PageError(f"{n + 1}: each line of a changes block starts with - or +")
                for name in fence.group(1).split():
                    change.changes[name] = body
                claimed = True
                n = end
            elif lines[n] == "```cpp with-change":
                end = n + 1
                while end < len(lines) and lines[end] != "```":
                    end += 1
                change.probes.append((n + 1, lines[n + 1:end]))
                n = end
            elif lines[n].startswith(UNCHANGED):
                claimed = True
            n += 1
        if not claimed:
            raise PageError(f"{change.line}: a change to Rational says nothing of what it does to the transcript")
        changes.append(change)
    return changes


def apply(edit, text):
    lines = text.split("\n")
    holding = [k for k, line in enumerate(lines) if edit.old in line]
    if len(holding) != 1:
        raise PageError(f"'{edit.old}' stands on {len(holding)} lines of {FILES[edit.file]}, not one")
    at = holding[0]
    if edit.new is None:
        del lines[at]
    elif edit.new == "definition":
        end = at
        while end < len(lines) and lines[end] != "}":
            end += 1
        if end == len(lines):
            raise PageError(f"the definition '{edit.old}' has no closing brace in the first column")
        del lines[at:end + 1]
    else:
        lines[at] = lines[at].replace(edit.old, edit.new)
    return "\n".join(lines)


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"}, **options)


def build(compiler, root, folder, build_name, sources, shared_objects):
    """Compiles the changed sources in folder and links them with the shared objects;
    the program's path, or raises PageError with the compiler's words."""
    include = ["-I", str(folder), '-DDEMOS_VERSION="fixes"']
    objects = []
    for source in sources:
        target = folder / f"{source.stem}.{build_name}.o"
        done = run([compiler, *BUILDS[build_name], *WARNINGS, *include, "-c", str(source), "-o", str(target)])
        if done.returncode != 0 or done.stderr.strip():
            raise PageError(f"{build_name}: {source.name} does not compile cleanly:\n{done.stderr}")
        objects.append(str(target))
    program = folder / build_name
    done = run([compiler, *objects, *shared_objects[build_name], "-o", str(program)])
    if done.returncode != 0:
        raise PageError(f"{build_name}: does not link:\n{done.stderr}")
    return program


def changed_lines(expected, got):
    """The lines that go (-) and come (+), in order, without context."""
    return [line.rstrip("\n") for line in difflib.unified_diff(expected, got, n=0, lineterm="")
            if line[:1] in "-+" and not line.startswith(("---", "+++"))]


def prepare(change, root, folder):
    """Writes the changed sources into folder; their list, or raises PageError."""
    folder.mkdir(parents=True, exist_ok=True)
    sources = []
    for key, relative in FILES.items():
        text = (root / relative).read_text()
        for edit in change.edits:
            if edit.file == key:
                text = apply(edit, text)
        (folder / key).write_text(text)
        if key.endswith(".cpp"):
            sources.append(folder / key)
    # tests.cpp includes "Rational.h", found first beside it: it is copied too.
    for name in ("tests.cpp", "tests.h"):
        (folder / name).write_text((root / "overload/rational" / name).read_text())
    sources.append(folder / "tests.cpp")
    return sources


def check(change, label, root, golden, compiler, folder, sources, shared_objects, builds):
    """The faults of one change, as lines."""
    faults = []
    for line, body in change.probes:
        probe = folder / f"probe-{line}.cpp"
        probe.write_text('#include <iostream>\n#include "Rational.h"\nint main() {\n' + "\n".join(body) + "\n}\n")
        done = run([compiler, "-std=c++17", *WARNINGS, "-I", str(folder), "-fsyntax-only", str(probe)])
        if done.returncode != 0 or done.stderr.strip():
            faults.append(f"{label}: the block at line {line} does not compile cleanly with the change:\n{done.stderr}")
    for build_name in builds:
        program = build(compiler, root, folder, build_name, sources, shared_objects)
        for run_name, (input_name, arguments) in RUNS.items():
            expected_path = golden / f"{build_name}.{run_name}.expected"
            if not expected_path.exists():
                continue
            with open(golden / input_name) as given:
                done = run([str(program), *arguments], stdin=given, timeout=RUN_TIMEOUT_SECONDS)
            got = changed_lines(expected_path.read_text().splitlines(), done.stdout.splitlines())
            claimed = change.changes.get(f"rational-demo.{run_name}", [])
            if got != claimed:
                shown = "\n".join(got) or "(none)"
                faults.append(f"{label}: in {build_name}.{run_name}, the lines that change are\n{shown}\n"
                              f"not as the page says")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=Path)
    parser.add_argument("--golden", required=True, type=Path)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--at-least", type=int, default=0)
    parser.add_argument("--one-build", action="store_true", help="the C++17 build alone")
    parser.add_argument("page", type=Path)
    arguments = parser.parse_args()
    root = arguments.root.resolve()
    try:
        changes = parse(arguments.page.read_text().splitlines())
    except PageError as error:
        sys.exit(f"{arguments.page}:{error}")
    if len(changes) < arguments.at_least:
        sys.exit(f"{arguments.page}: {len(changes)} changes to Rational found, fewer than {arguments.at_least}")
    faults = []
    work = []
    for change in changes:
        label, folder = f"{arguments.page}:{change.line}", arguments.work / f"change-{change.line}"
        try:
            work.append((change, label, folder, prepare(change, root, folder)))
        except PageError as error:
            faults.append(f"{label}: {error}")
    if faults:
        sys.exit("\n".join(faults))
    # app.cpp and input_report.cpp do not include Rational.h: built once per build.
    shared = arguments.work / "shared"
    shared.mkdir(parents=True, exist_ok=True)
    builds = list(BUILDS)[:1] if arguments.one_build else list(BUILDS)
    shared_objects = {}
    for build_name in builds:
        options = BUILDS[build_name]
        shared_objects[build_name] = []
        for source in ("app.cpp", "input_report.cpp"):
            target = shared / f"{source}.{build_name}.o"
            done = run([arguments.compiler, *options, *WARNINGS, '-DDEMOS_VERSION="fixes"', "-c",
                        str(root / "overload/rational" / source), "-o", str(target)])
            if done.returncode != 0:
                sys.exit(f"{source} does not compile:\n{done.stderr}")
            shared_objects[build_name].append(str(target))
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        futures = [pool.submit(check, change, label, root, arguments.golden, arguments.compiler, folder, sources,
                               shared_objects, builds) for change, label, folder, sources in work]
        for (change, label, _, _), future in zip(work, futures):
            try:
                faults += future.result()
            except PageError as error:
                faults.append(f"{label}: {error}")
            except subprocess.TimeoutExpired:
                faults.append(f"{label}: a run took more than {RUN_TIMEOUT_SECONDS} s")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"{len(changes)} changes to Rational built in {len(builds)} build{'s' if len(builds) > 1 else ''}, "
          "each run as the page says")


if __name__ == "__main__":
    main()
