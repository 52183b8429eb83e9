#!/usr/bin/env python3
"""Checks the fenced blocks of a page of documentation: their kinds, the C++
excerpts against the sources they quote, and the C++ snippets with one compiler.

Every block opens with a fence whose words the check knows, at the start of
a line or indented (in a list item), and closes with ``` indented as much:

  ```sh, ```transcript NAME not checked here (check_excerpts.pl checks the
                            transcripts, check_guide_commands.cmake the
                            commands)
  ```changes NAME...,       not checked here: check_fixes.py builds Rational
  ```cpp with-change        with the change they follow
  ```output                 only right after a snippet that runs
  ```cpp excerpt PATH       a verbatim excerpt of the file PATH (from the
                            top of the sources): its lines stand, in order and
                            in one piece, in the file; a line "// ..." (with
                            its file's indentation, and words after it) stands
                            for lines left out. The excerpts of one file
                            follow its order down the page: each starts below
                            where the one before it starts, so that one moved
                            to another section is found
  ```cpp runs [OPTION]      must compile without a warning, and the block
                            ```output that follows it holds exactly what it
                            writes to standard output
  ```cpp compiles [OPTION]  must compile without a warning
  ```cpp does-not-compile [OPTION]
                            must fail to compile, with errors on the line that
                            ends with "// error" and on no other line of the
                            snippet; it ends with one comment line per
                            compiler, "// g++: TEXT" and "// clang++: TEXT",
                            and the first error's message or its notes (up
                            to the next error) must contain the named
                            compiler's TEXT; a snippet that is a body of main
                            may not quote "main()::", which names the
                            harness and not the code on the page

OPTION is c++14, c++17 (the default) or c++20, the standard the snippet is
compiled as, or unit: the snippet is a whole translation unit, with its own
includes (and its own main, if it runs). Otherwise a snippet is the body of
main, in a file that includes Rational.h, Flower.h and <iostream>; an
#include line at the top of a snippet goes above main. The runnable ones are
linked with the given sources. Snippets compile in parallel.

  check_snippets.py --root DIR [--compiler PATH --name g++|clang++ --work DIR]
                    [--include DIR]... [--source FILE]... [--at-least N] PAGE

Without --compiler, only the fences and the excerpts are checked.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-fdiagnostics-color=never"]
STANDARDS = {"c++14", "c++17", "c++20"}
SNIPPET_KINDS = {"runs", "compiles", "does-not-compile"}
# Fences whose blocks this check leaves to others, by their first word.
OTHER_FENCES = {"sh": 0, "transcript": 1}  # word -> how many words follow it
FENCE = re.compile(r"( *)```(.*)")
# What a compiler calls a snippet that is a body of main.
HARNESS = "main()::"
ERROR_MARK = "// error"
ELISION = re.compile(r"(\s*)// \.\.\.(\s.*)?")
# Plain quotes in the compilers' messages, whatever the user's locale.
ENVIRONMENT = {**os.environ, "LC_ALL": "C"}
RUN_TIMEOUT_SECONDS = 20


@dataclass
class Snippet:
    line: int  # of the opening fence, from 1
    kind: str  # one of SNIPPET_KINDS
    body: list
    standard: str = "c++17"
    unit: bool = False
    diagnostics: dict = field(default_factory=dict)  # compiler name -> TEXT
    output: Optional[str] = None  # what a runnable snippet writes


@dataclass
class Excerpt:
    line: int  # of the opening fence, from 1
    path: str
    body: list


class PageError(Exception):
    pass


def fenced_block(lines, start):
    """The lines of the block opened at lines[start], without the fence's
    indentation, and the index of its closing fence."""
    indent = FENCE.fullmatch(lines[start]).group(1)
    end = start + 1
    while end < len(lines) and lines[end] != indent + "```":
        end += 1
    if end == len(lines):
        raise PageError(f"{start + 1}: block is never closed")
    body = lines[start + 1:end]
    for k, text in enumerate(body):
        if text and not text.startswith(indent):
            raise PageError(f"{start + 2 + k}: a line of the block is indented less than its fence")
    return [text[len(indent):] for text in body], end


def snippet_from(words, line, body):
    """A snippet from the words after ```cpp KIND, or the reason they are wrong."""
    snippet = Snippet(line=line, kind=words[0], body=body)
    for option in words[1:]:
        if option in STANDARDS:
            snippet.standard = option
        elif option == "unit":
            snippet.unit = True
        else:
            raise PageError(f"{line}: unknown option '{option}' of a ```cpp {words[0]} block")
    return snippet


def read_blocks(page_lines):
    """The page's snippets and excerpts; a fence the check does not know is an error."""
    snippets, excerpts = [], []
    n = 0
    while n < len(page_lines):
        fence = FENCE.fullmatch(page_lines[n])
        if not fence:
            n += 1
            continue
        words = fence.group(2).split()
        opened = n + 1
        body, n = fenced_block(page_lines, n)
        if not words:
            raise PageError(f"{opened}: a block must name its kind after ```")
        if words[0] in OTHER_FENCES:
            if len(words) != 1 + OTHER_FENCES[words[0]]:
                raise PageError(f"{opened}: unknown fence '{page_lines[opened - 1]}'")
        elif words[0] == "changes":
            if len(words) < 2:
                raise PageError(f"{opened}: a ```changes block names the runs it changes")
        elif words == ["output"]:
            raise PageError(f"{opened}: an ```output block follows no snippet that runs")
        elif words[0] != "cpp" or len(words) < 2:
            raise PageError(f"{opened}: unknown fence '{page_lines[opened - 1]}'")
        elif words == ["cpp", "with-change"]:
            pass  # compiled by check_fixes.py, with the change to Rational above it
        elif words[1] == "excerpt":
            if len(words) != 3:
                raise PageError(f"{opened}: a ```cpp excerpt block names one file")
            excerpts.append(Excerpt(line=opened, path=words[2], body=body))
        elif words[1] in SNIPPET_KINDS:
            snippet = snippet_from(words[1:], opened, body)
            if snippet.kind == "does-not-compile":
                while snippet.body and (said := re.fullmatch(r"\s*// (g\+\+|clang\+\+): (.+)", snippet.body[-1])):
                    snippet.diagnostics[said.group(1)] = said.group(2).strip()
                    snippet.body = snippet.body[:-1]
                marked = [k for k, text in enumerate(snippet.body) if text.rstrip().endswith(ERROR_MARK)]
                if len(marked) != 1:
                    raise PageError(f"{opened}: a snippet that does not compile marks one line with '{ERROR_MARK}'")
                quoted = [name for name, text in snippet.diagnostics.items() if HARNESS in text]
                if quoted and not snippet.unit:
                    raise PageError(f"{opened}: the {quoted[0]} diagnostic quoted names '{HARNESS}', the harness "
                                    "around a snippet: make the snippet a unit")
            elif snippet.kind == "runs":
                n += 1
                while n < len(page_lines) and not page_lines[n].strip():
                    n += 1
                if n == len(page_lines) or page_lines[n] != fence.group(1) + "```output":
                    raise PageError(f"{opened}: a snippet that runs must be followed by an ```output block")
                output, n = fenced_block(page_lines, n)
                snippet.output = "".join(text + "\n" for text in output)
            snippets.append(snippet)
        else:
            raise PageError(f"{opened}: unknown fence '{page_lines[opened - 1]}'")
        n += 1
    return snippets, excerpts


def check_excerpts(excerpts, root, page):
    """The failures of the excerpts, as messages. Each excerpt of a file is
    looked for below the first line of the one before it."""
    failures, after = [], {}  # path -> (first line of the last excerpt found, its page line)
    for excerpt in excerpts:
        below, previous = after.get(excerpt.path, (0, None))
        failure, found = check_excerpt(excerpt, root, page, below)
        if failure and previous is not None and check_excerpt(excerpt, root, page, 0)[0] is None:
            failure = (f"{page}:{excerpt.line}: stands in {excerpt.path} above the excerpt at line {previous}: "
                       f"the excerpts of a file follow its order")
        if failure:
            failures.append(failure)
        else:
            after[excerpt.path] = (found + 1, excerpt.line)
    return failures


def check_excerpt(excerpt, root, page, below=0):
    """The failure of one excerpt, as a message, or None, and where in the
    file its first line stands: at line `below` (from 0) or further down."""
    where = f"{page}:{excerpt.line}"
    path = root / excerpt.path
    if not path.is_file():
        return f"{where}: no file {excerpt.path} to quote", None
    source = path.read_text(encoding="utf-8").splitlines()
    # The runs of quoted lines between elisions, each with the page line it starts at.
    runs, current = [], []
    for k, text in enumerate(excerpt.body):
        if ELISION.fullmatch(text):
            runs.append(current)
            current = []
        else:
            current.append((excerpt.line + 1 + k, text))
    runs.append(current)
    runs = [run for run in runs if run]
    if not runs:
        return f"{where}: the excerpt quotes no line of {excerpt.path}", None
    at = below  # the first line of the file that the next run may start at
    first = None
    for run in runs:
        texts = [text for _, text in run]
        found = next((s for s in range(at, len(source) - len(texts) + 1) if source[s:s + len(texts)] == texts), None)
        if found is None:
            # Name the first line that stands nowhere after the runs before it.
            for number, text in run:
                if text not in source[at:]:
                    return f"{page}:{number}: not a line of {excerpt.path} (after its line {at}): '{text}'", None
            return (f"{page}:{run[0][0]}: these {len(run)} lines do not stand together in {excerpt.path} "
                    f"after its line {at}"), None
        first = found if first is None else first
        at = found + len(texts)
    return None, first


def source_text(snippet, page):
    body = list(snippet.body)
    if snippet.unit:
        return "\n".join([f'#line {snippet.line + 1} "{page}"'] + body + [""])
    includes = ['#include "Rational.h"', '#include "Flower.h"', "#include <iostream>"]
    while body and body[0].startswith("#include"):
        includes.append(body.pop(0))
    first_body_line = snippet.line + 1 + len(snippet.body) - len(body)
    # Diagnostics name the page and its line.
    return "\n".join(includes + ["int main() {", f'#line {first_body_line} "{page}"'] + body + ["}", ""])


def excerpt_of(diagnostics, limit=12):
    """The first lines of a compiler's diagnostics: enough to see the fault."""
    lines = diagnostics.splitlines()
    kept = "\n".join("  " + text for text in lines[:limit])
    return kept + (f"\n  ... {len(lines) - limit} more lines" if len(lines) > limit else "")


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, env=ENVIRONMENT, **options)


def errors_in(diagnostics, page):
    """Each error the compiler reports on a line of the page, as (line, message,
    where its report starts in the diagnostics)."""
    pattern = re.compile(rf"^{re.escape(str(page))}:([0-9]+):(?:[0-9]+:)? (?:fatal )?error: (.*)$", re.M)
    return [(int(found.group(1)), found.group(2), found.start()) for found in pattern.finditer(diagnostics)]


def check(snippet, args, objects, work):
    """The failures of one snippet, as messages."""
    where = f"{args.page}:{snippet.line}"
    source = work / f"snippet-{snippet.line}.cpp"
    source.write_text(source_text(snippet, args.page))
    flags = [f"-std={snippet.standard}", *WARNINGS, *[f"-I{folder}" for folder in args.include]]
    if snippet.kind == "does-not-compile":
        expected = snippet.diagnostics.get(args.name)
        if expected is None:
            return [f"{where}: no '// {args.name}: TEXT' line gives the diagnostic to expect"]
        compiled = run([args.compiler, *flags, "-fsyntax-only", str(source)])
        if compiled.returncode == 0:
            return [f"{where}: compiles with {args.name}, but must not"]
        errors = errors_in(compiled.stderr, args.page)
        marked = next(snippet.line + 1 + k for k, text in enumerate(snippet.body) if text.rstrip().endswith(ERROR_MARK))
        elsewhere = [line for line, _, _ in errors if line != marked]
        if not errors or elsewhere:
            line = elsewhere[0] if elsewhere else "no line of the page"
            return [f"{where}: {args.name}'s error is at line {line}, not at line {marked}, marked '{ERROR_MARK}':\n"
                    f"{excerpt_of(compiled.stderr)}"]
        # The first error's message and what the compiler adds to it (its
        # notes, which may explain a candidate with an error in a header), up
        # to the next error on the page.
        ends = errors[1][2] if len(errors) > 1 else len(compiled.stderr)
        told = compiled.stderr[errors[0][2]:ends]
        if expected not in told:
            return [f"{where}: {args.name}'s error lacks '{expected}':\n{excerpt_of(compiled.stderr)}"]
        return []
    if snippet.kind == "compiles":
        compiled = run([args.compiler, *flags, "-fsyntax-only", str(source)])
        if compiled.returncode != 0 or compiled.stderr:
            verdict = "does not compile" if compiled.returncode != 0 else "warns"
            return [f"{where}: {verdict} with {args.name}:\n{excerpt_of(compiled.stderr)}"]
        return []
    program = work / f"snippet-{snippet.line}"
    linked = [] if snippet.unit else objects
    compiled = run([args.compiler, *flags, str(source), *linked, "-o", str(program)])
    if compiled.returncode != 0:
        return [f"{where}: does not compile with {args.name}:\n{excerpt_of(compiled.stderr)}"]
    if compiled.stderr:
        return [f"{where}: {args.name} warns:\n{excerpt_of(compiled.stderr)}"]
    try:
        ran = run([str(program)], stdin=subprocess.DEVNULL, timeout=RUN_TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return [f"{where}: still running after {RUN_TIMEOUT_SECONDS} seconds"]
    if ran.returncode != 0:
        return [f"{where}: ended with status {ran.returncode}:\n{ran.stderr}"]
    if ran.stdout != snippet.output:
        return [f"{where}: output differs from its ```output block:\n{first_difference(snippet.output, ran.stdout)}"]
    return []


def first_difference(expected, actual):
    expected_lines, actual_lines = expected.splitlines(), actual.splitlines()
    for number, (wanted, got) in enumerate(zip(expected_lines, actual_lines), start=1):
        if wanted != got:
            return f"  line {number}: expected '{wanted}'\n  line {number}: written  '{got}'"
    number = min(len(expected_lines), len(actual_lines)) + 1
    return f"  expected {len(expected_lines)} lines, written {len(actual_lines)} (from line {number} on)"


def compile_sources(args, work, pool):
    def compile_one(source):
        target = work / (Path(source).stem + ".o")
        flags = ["-std=c++17", *WARNINGS, *[f"-I{d}" for d in args.include]]
        compiled = run([args.compiler, *flags, "-c", source, "-o", str(target)])
        if compiled.returncode != 0:
            raise PageError(f" {source} does not compile with {args.name}:\n{excerpt_of(compiled.stderr)}")
        return str(target)

    return list(pool.map(compile_one, args.source))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=Path, help="the top of the sources that excerpts quote")
    parser.add_argument("--compiler")
    parser.add_argument("--name", choices=["g++", "clang++"])
    parser.add_argument("--work", type=Path)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--source", action="append", default=[])
    parser.add_argument("--at-least", type=int, default=0, help="snippets of each kind the page must have")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("page")
    args = parser.parse_args()
    if args.compiler and not (args.name and args.work):
        parser.error("--compiler needs --name and --work")

    try:
        snippets, excerpts = read_blocks(Path(args.page).read_text(encoding="utf-8").splitlines())
        failures = check_excerpts(excerpts, args.root, args.page)
        if args.compiler:
            for kind in ("does-not-compile", "runs"):
                count = sum(snippet.kind == kind for snippet in snippets)
                if count < args.at_least:
                    raise PageError(f" {count} snippets of kind '{kind}', fewer than {args.at_least}")
            args.work.mkdir(parents=True, exist_ok=True)
            with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
                objects = compile_sources(args, args.work, pool)
                failures += [f for found in pool.map(lambda s: check(s, args, objects, args.work), snippets)
                             for f in found]
    except PageError as error:
        print(f"{args.page}:{error}", file=sys.stderr)
        return 1
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    if args.compiler:
        print(f"{len(snippets)} snippets checked with {args.name}")
    else:
        print(f"{len(excerpts)} excerpts of the sources checked; every fence known")
    return 0


if __name__ == "__main__":
    sys.exit(main())
