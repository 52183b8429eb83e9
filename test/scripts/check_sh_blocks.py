#!/usr/bin/env python3
"""Checks the ```sh blocks of a page of documentation: each command is one
that works as written.

A line is one command or a few joined by && (a "# ..." comment after it is
left alone); a command is a pipeline of stages, each one of:

  echo WORDS                 its words become the next stage's input
  cmake ... --preset NAME    NAME is a preset of CMakePresets.json, of the kind
                             the command takes (configure, --build, --workflow)
                             and not hidden
  build/PRESET/bin/PROGRAM ARGS, or PROGRAM ARGS
                             PROGRAM is one of the programs built in BIN_DIR,
                             PRESET a preset; it runs from BIN_DIR with ARGS
                             and must end with status 0
  tools/annotate-run [OPTION]... PROGRAM ARGS
                             the tool is in the sources, and PROGRAM ARGS runs
                             as above (without the tool, which needs gdb)
  diff A B                   A and B were written (> FILE) by the lines above

Commands run in a scratch folder, one at a time.

  check_sh_blocks.py --root DIR --bin-dir DIR --work DIR PAGE
"""
import argparse
import json
import shlex
import subprocess
import sys
from pathlib import Path

from check_snippets import FENCE, PageError, fenced_block

PRESET_KINDS = {"--build": "buildPresets", "--workflow": "workflowPresets"}
RUN_TIMEOUT_SECONDS = 20


def sh_blocks(page_lines):
    """Each ```sh block of the page, as (page line of its fence, its lines)."""
    blocks, n = [], 0
    while n < len(page_lines):
        fence = FENCE.fullmatch(page_lines[n])
        if fence:
            body, end = fenced_block(page_lines, n)
            if fence.group(2).split() == ["sh"]:
                blocks.append((n + 1, body))
            n = end
        n += 1
    return blocks


def presets(root):
    document = json.loads((root / "CMakePresets.json").read_text(encoding="utf-8"))
    return {kind: {p["name"] for p in document.get(kind, []) if not p.get("hidden")}
            for kind in ("configurePresets", "buildPresets", "workflowPresets")}


class Checker:
    def __init__(self, args):
        self.root = args.root
        self.bin_dir = args.bin_dir.resolve()
        self.work = args.work.resolve()
        self.presets = presets(args.root)
        self.programs = {path.name for path in args.bin_dir.iterdir() if path.is_file()}
        self.written = set()
        self.commands = 0

    def check_cmake(self, words):
        kind = next((PRESET_KINDS[word] for word in words if word in PRESET_KINDS), "configurePresets")
        named = [words[k + 1] for k, word in enumerate(words[:-1]) if word == "--preset"]
        named += [word.split("=", 1)[1] for word in words if word.startswith("--preset=")]
        if not named:
            raise PageError(f"'{shlex.join(words)}' names no preset")
        for name in named:
            if name not in self.presets[kind]:
                raise PageError(f"'{shlex.join(words)}': no {kind[:-len('Presets')]} preset '{name}'")

    def program_of(self, word):
        """The program a command's first word runs, from BIN_DIR."""
        parts = word.split("/")
        if len(parts) == 4 and parts[0] == "build" and parts[2] == "bin":
            if parts[1] not in self.presets["configurePresets"]:
                raise PageError(f"'{word}': no preset '{parts[1]}' builds into build/{parts[1]}")
            word = parts[3]
        elif len(parts) != 1:
            return None
        return word if word in self.programs else None

    def run(self, program, arguments, given, output):
        ran = subprocess.run([str(self.bin_dir / program), *arguments], input=given or "", capture_output=True,
                             text=True, cwd=self.work, timeout=RUN_TIMEOUT_SECONDS)
        if ran.returncode != 0:
            raise PageError(f"'{shlex.join([program, *arguments])}' ends with status {ran.returncode}: {ran.stderr}")
        if output:
            (self.work / output).write_text(ran.stdout)
            self.written.add(output)

    def check_stage(self, words, given, output):
        """Checks one stage of a pipeline; returns what it gives the next one."""
        first = words[0]
        if first == "echo":
            return " ".join(words[1:]) + "\n"
        if first == "cmake":
            self.check_cmake(words)
            return None
        if first == "diff":
            unwritten = [name for name in words[1:] if name not in self.written]
            if len(words) != 3 or unwritten:
                raise PageError(f"'{shlex.join(words)}' compares files that no line above writes")
            return None
        if first == "tools/annotate-run":
            tool = self.root / first
            if not tool.is_file():
                raise PageError(f"'{first}': no such tool in the sources")
            words = words[1:]
            while words and words[0].startswith("-"):
                words = words[2:] if words[0] in ("--class", "--section", "--charts", "--events") else words[1:]
            if not words:
                raise PageError("tools/annotate-run is given no program")
            first = words[0]
        program = self.program_of(first)
        if program is None:
            raise PageError(f"'{first}': not a command this check knows, nor a program of the build")
        self.run(program, words[1:], given, output)
        return None

    def check_line(self, text):
        command = text.split(" #", 1)[0].strip()
        if not command:
            return
        for part in command.split("&&"):
            given = None
            stages = part.split("|")
            for k, stage in enumerate(stages):
                words = shlex.split(stage)
                output = None
                if ">" in words:
                    at = words.index(">")
                    if at != len(words) - 2 or k != len(stages) - 1:
                        raise PageError(f"'{text}': only the last stage may write to a file")
                    output, words = words[at + 1], words[:at]
                if not words:
                    raise PageError(f"'{text}': an empty command")
                given = self.check_stage(words, given, output)
            self.commands += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, type=Path)
    parser.add_argument("--bin-dir", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("page")
    args = parser.parse_args()
    args.work.mkdir(parents=True, exist_ok=True)
    checker = Checker(args)
    page_lines = Path(args.page).read_text(encoding="utf-8").splitlines()
    try:
        blocks = sh_blocks(page_lines)
        if not blocks:
            raise PageError(" no ```sh block found")
        for line, body in blocks:
            for k, text in enumerate(body):
                try:
                    checker.check_line(text)
                except PageError as error:
                    raise PageError(f"{line + 1 + k}: {error}") from None
    except PageError as error:
        print(f"{args.page}:{error}", file=sys.stderr)
        return 1
    print(f"{checker.commands} commands of {len(blocks)} sh blocks checked")
    return 0


if __name__ == "__main__":
    sys.exit(main())
