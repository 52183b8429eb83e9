#!/usr/bin/env python3
"""Compiles the C++ snippets of a page of documentation with one compiler.

A snippet is a fenced block opened by one of:

  ```cpp does-not-compile   must fail to compile; it ends with one comment
                            line per compiler, "// g++: TEXT" and
                            "// clang++: TEXT", and the named compiler's
                            diagnostics must contain its TEXT
  ```cpp runs               must compile without a warning, and the block
                            ```output that follows it holds exactly what it
                            writes to standard output

Each snippet is the body of main, in a file that includes Rational.h,
Flower.h and <iostream>; an #include line at the top of a snippet goes above
main. The runnable ones are linked with the given sources. Snippets compile
in parallel.

  check_snippets.py --compiler PATH --name g++|clang++ --work DIR
                    [--include DIR]... [--source FILE]... [--at-least N] PAGE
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

FLAGS = ["-std=c++17", "-Wall", "-Wextra", "-Wpedantic", "-fdiagnostics-color=never"]
# Plain quotes in the compilers' messages, whatever the user's locale.
ENVIRONMENT = {**os.environ, "LC_ALL": "C"}
RUN_TIMEOUT_SECONDS = 20


@dataclass
class Snippet:
    line: int  # of the opening fence, from 1
    kind: str  # "does-not-compile" or "runs"
    body: list
    diagnostics: dict = field(default_factory=dict)  # compiler name -> TEXT
    output: Optional[str] = None  # what a runnable snippet writes


class PageError(Exception):
    pass


def fenced_block(lines, start):
    """The lines of the block opened at lines[start], and the index of its closing fence."""
    end = start + 1
    while end < len(lines) and lines[end] != "```":
        end += 1
    if end == len(lines):
        raise PageError(f"{start + 1}: block is never closed")
    return lines[start + 1:end], end


def read_snippets(page_lines):
    snippets = []
    n = 0
    while n < len(page_lines):
        opening = re.fullmatch(r"```cpp\s+(does-not-compile|runs)\s*", page_lines[n])
        if not opening:
            n += 1
            continue
        body, n = fenced_block(page_lines, n)
        snippet = Snippet(line=n - len(body), kind=opening.group(1), body=body)
        if snippet.kind == "does-not-compile":
            while snippet.body and (said := re.fullmatch(r"\s*// (g\+\+|clang\+\+): (.+)", snippet.body[-1])):
                snippet.diagnostics[said.group(1)] = said.group(2).strip()
                snippet.body = snippet.body[:-1]
        else:
            n += 1
            while n < len(page_lines) and not page_lines[n].strip():
                n += 1
            if n == len(page_lines) or page_lines[n].strip() != "```output":
                raise PageError(f"{snippet.line}: a snippet that runs must be followed by an ```output block")
            output, n = fenced_block(page_lines, n)
            snippet.output = "".join(text + "\n" for text in output)
        snippets.append(snippet)
        n += 1
    return snippets


def source_text(snippet, page):
    includes = ['#include "Rational.h"', '#include "Flower.h"', "#include <iostream>"]
    body = list(snippet.body)
    while body and body[0].startswith("#include"):
        includes.append(body.pop(0))
    first_body_line = snippet.line + 1 + len(snippet.body) - len(body)
    # Diagnostics name the page and its line.
    return "\n".join(includes + ["int main() {", f'#line {first_body_line} "{page}"'] + body + ["}", ""])


def excerpt(diagnostics, limit=12):
    """The first lines of a compiler's diagnostics: enough to see the fault."""
    lines = diagnostics.splitlines()
    kept = "\n".join("  " + text for text in lines[:limit])
    return kept + (f"\n  ... {len(lines) - limit} more lines" if len(lines) > limit else "")


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, env=ENVIRONMENT, **options)


def check(snippet, args, objects, work):
    """The failures of one snippet, as messages."""
    where = f"{args.page}:{snippet.line}"
    source = work / f"snippet-{snippet.line}.cpp"
    source.write_text(source_text(snippet, args.page))
    includes = [f"-I{folder}" for folder in args.include]
    if snippet.kind == "does-not-compile":
        expected = snippet.diagnostics.get(args.name)
        if expected is None:
            return [f"{where}: no '// {args.name}: TEXT' line gives the diagnostic to expect"]
        compiled = run([args.compiler, *FLAGS, *includes, "-fsyntax-only", str(source)])
        if compiled.returncode == 0:
            return [f"{where}: compiles with {args.name}, but must not"]
        if expected not in compiled.stderr:
            return [f"{where}: {args.name}'s diagnostics lack '{expected}':\n{excerpt(compiled.stderr)}"]
        return []
    program = work / f"snippet-{snippet.line}"
    compiled = run([args.compiler, *FLAGS, *includes, str(source), *objects, "-o", str(program)])
    if compiled.returncode != 0:
        return [f"{where}: does not compile with {args.name}:\n{excerpt(compiled.stderr)}"]
    if compiled.stderr:
        return [f"{where}: {args.name} warns:\n{excerpt(compiled.stderr)}"]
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
        compiled = run([args.compiler, *FLAGS, *[f"-I{d}" for d in args.include], "-c", source, "-o", str(target)])
        if compiled.returncode != 0:
            raise PageError(f" {source} does not compile with {args.name}:\n{excerpt(compiled.stderr)}")
        return str(target)

    return list(pool.map(compile_one, args.source))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--name", required=True, choices=["g++", "clang++"])
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--source", action="append", default=[])
    parser.add_argument("--at-least", type=int, default=0, help="snippets of each kind the page must have")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("page")
    args = parser.parse_args()

    try:
        snippets = read_snippets(Path(args.page).read_text(encoding="utf-8").splitlines())
        for kind in ("does-not-compile", "runs"):
            count = sum(snippet.kind == kind for snippet in snippets)
            if count < args.at_least:
                raise PageError(f" {count} snippets of kind '{kind}', fewer than {args.at_least}")
        args.work.mkdir(parents=True, exist_ok=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            objects = compile_sources(args, args.work, pool)
            failures = [f for found in pool.map(lambda s: check(s, args, objects, args.work), snippets) for f in found]
    except PageError as error:
        print(f"{args.page}:{error}", file=sys.stderr)
        return 1
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{len(snippets)} snippets checked with {args.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
