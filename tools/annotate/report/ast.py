"""The top-level declarations of a compilation unit's own files, from clang++'s JSON AST.

The whole dump of a unit that includes <iostream> is about 126 MB, nearly all of it the
standard library's. It is read as it comes, one top-level declaration at a time, and only
the declarations of the program's own files are decoded. The dump leaves a location's
`file` and `line` out when they equal the previous location's, in document order, so the
skipped declarations are still searched for the last of each, and every location of a
decoded one gets both filled in (`file` absolute; a macro's, that of its expansion).
"""

import json
import os
import re
import subprocess
import tempfile

from report import processes

# Two top-level declarations meet where a closing brace and an opening one stand at their
# indentation (deeper ones are indented further); the last one closes the list. A pattern
# that starts with the brace is found faster than one that starts with a line's spaces.
BETWEEN = b"},\n    {\n"
LAST = b"\n    }\n  ]"
FILE = b'"file": "'
LINE = b'"line": '
LOCATION_KEYS = ("loc", "begin", "end", "spellingLoc", "expansionLoc")
READ_SIZE = 1 << 20


class ParseError(Exception):
    """clang++ could not parse the sources."""


class Locations:
    """The file and line that a location without them inherits: the last ones written."""

    def __init__(self, directory):
        self.directory = directory
        self.file = None
        self.line = None

    def absolute(self, file):
        return os.path.normpath(os.path.join(self.directory, file))

    def skip(self, text, start=0, end=None):
        """Takes the last file and line from text[start:end], which is not decoded (searched
        in place: the standard library's declarations are most of the dump)."""
        end = len(text) if end is None else end
        at = end
        while True:
            at = text.rfind(FILE, start, at)
            # The file an include came from is no location's own.
            if at < 0 or not bytes(text[max(start, at - 48):at]).rstrip().endswith(b'"includedFrom": {'):
                break
        if at >= 0:
            close = text.index(b'"', at + len(FILE))
            self.file = self.absolute(json.loads(bytes(text[at + len(FILE) - 1:close + 1]).decode()))
        at = text.rfind(LINE, start, end)
        if at >= 0:
            self.line = int(re.match(rb"\d+", bytes(text[at + len(LINE):at + len(LINE) + 12])).group())

    def first_file(self, text, start=0):
        """The file of a declaration's own location: the first one it writes, else inherited."""
        head = bytes(text[start:start + 4096])
        if b'"range"' in head:
            head = head[: head.find(b'"range"')]
        at = head.find(FILE)
        if at < 0:
            return self.file
        close = head.index(b'"', at + len(FILE))
        return self.absolute(json.loads(head[at + len(FILE) - 1:close + 1].decode()))

    def fill(self, node):
        """Fills in each location's file and line, in document order, as the dump left them."""
        if isinstance(node, dict):
            for key, value in node.items():
                if key in LOCATION_KEYS and isinstance(value, dict):
                    self.fill_location(value)
                elif key == "includedFrom":
                    continue
                elif isinstance(value, (dict, list)):
                    self.fill(value)
        elif isinstance(node, list):
            for item in node:
                self.fill(item)

    def fill_location(self, location):
        nested = [location[key] for key in ("spellingLoc", "expansionLoc") if key in location]
        if nested:
            for inner in nested:
                self.fill_location(inner)
            # A macro's use is where the run's line table puts it.
            for key in ("file", "line", "col"):
                if key in location["expansionLoc"]:
                    location[key] = location["expansionLoc"][key]
            return
        if "offset" not in location and "col" not in location:
            return  # an invalid location: it changes nothing
        if "file" in location:
            self.file = self.absolute(location["file"])
        if "line" in location:
            self.line = location["line"]
        location["file"] = self.file
        location["line"] = self.line


def declarations(stream, directory, wanted):
    """Yields each top-level declaration whose file wanted(path) accepts, decoded, with its
    locations filled in; stream is the dump's bytes, read as they come."""
    locations = Locations(directory)
    buffer = bytearray()
    searched = 0  # where the search for the next end goes on from
    started = False
    while True:
        piece = stream.read(READ_SIZE)
        buffer += piece
        if not started:
            # The translation unit's own lines, up to its first declaration.
            at = buffer.find(b'"inner": [')
            if at < 0:
                if not piece:
                    return
                continue
            del buffer[: at + len(b'"inner": [')]
            started = True
        start = 0
        while True:
            between = buffer.find(BETWEEN, max(start, searched))
            if between >= 0:
                first, end, start = start, between + 1, between + len(b"},\n")
            elif not piece and buffer.find(LAST, start) >= 0:
                first, end, start = start, buffer.find(LAST, start) + len(b"\n    }"), len(buffer)
            else:
                break
            while buffer[first:first + 1] in (b" ", b"\n"):
                first += 1
            if wanted(locations.first_file(buffer, first)):
                declaration = json.loads(bytes(buffer[first:end]))
                locations.fill(declaration)
                yield declaration
            else:
                locations.skip(buffer, first, end)
        del buffer[:start]
        searched = max(0, len(buffer) - len(BETWEEN))
        if not piece:
            return


def command(clang, unit):
    return [clang, *unit.options, "-Xclang", "-ast-dump=json", "-fsyntax-only", "-w", unit.source]


def read_unit(clang, unit, wanted):
    """The own declarations of one unit. Raises ParseError when clang++ fails."""
    with tempfile.TemporaryFile() as error_file:
        process = processes.start(command(clang, unit), cwd=unit.directory, stdout=subprocess.PIPE,
                                  stderr=error_file)
        try:
            found = list(declarations(process.stdout, unit.directory, wanted))
        finally:
            process.stdout.close()
            process.wait()
            processes.finished(process)
        error_file.seek(0)
        errors = error_file.read().decode(errors="replace")
    if process.returncode != 0:
        first = errors.strip().splitlines()[:1]
        raise ParseError(f"clang++ cannot parse {unit.source}" + (f": {first[0]}" if first else ""))
    return found
