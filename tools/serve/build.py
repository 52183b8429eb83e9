"""Compiles a learner's files as the gcc-annotate build does, and turns the compiler's
messages into marks: file, line, column, severity and text."""

import hashlib
import json
import os
import re
import shlex
import subprocess
import threading

import limits
import sandbox
import stage

# The gcc-annotate build's own flags; the warnings only add marks.
FLAGS = ["-std=c++17", "-O0", "-g", "-Wall", "-Wextra", "-fno-diagnostics-color"]
PROGRAM = "program"
FORK_REFUSED = re.compile(rb"Cannot fork|Resource temporarily unavailable")
LINK_LOG = "link.log"
# The names of the sources a run compiles; every other file is a header.
SOURCES = (".cpp", ".cc", ".cxx")
# annotate-run's status when it fails itself.
TOOL_FAILED = 125

# clang's (and a linker's) lines: file:line:column: severity: text.
TEXT_MARK = re.compile(
    r"^(?P<file>[^:\n]+):(?P<line>\d+):(?:(?P<column>\d+):)? (?P<severity>fatal error|error|warning|note): "
    r"(?P<message>.*)$"
)

# The linker's lines: its name first ("/usr/bin/ld: "), then a place in a source
# ("main.cpp:4: ") or in an object file's code ("main.cpp:(.text+0x1b): "), or none.
LINKER = re.compile(r"^(?:\S*/)?(?:ld|ld\.\w+|collect2|clang|clang\+\+|g\+\+|c\+\+)(?:-[\w.]+)?: ")
LINK_PLACE = re.compile(r"^(?P<file>[^:]+?):(?:(?P<line>\d+)|\(\.?[\w.]+\+0x[0-9a-f]+\)): (?P<message>.*)$")
LINK_CONTEXT = re.compile(r"^(?:(?P<file>[^:]+): )?in function [`'](?P<function>.*)':$")
# The driver's last words on a failed link: the count that the marks already give.
LINK_END = re.compile(r"^(?:error: ld returned \d+ exit status|error: linker command failed.*)$")
# An object file of the run, named after its source; before the place in a source that it
# gives, it says nothing more.
OBJECT_FILE = re.compile(r"\b([\w.+-]+\.(?:cpp|cc|cxx))\.o\b")
OBJECT_BEFORE_PLACE = re.compile(r"\b[\w.+-]+\.(?:cpp|cc|cxx)\.o:(?=[^:]+:(?:\d+|\())")
# A place in the code of an object file, which says nothing to a learner.
CODE_PLACE = re.compile(r"^\(\.?[\w.]+\+0x[0-9a-f]+\): ")

# What clang adds around its marks: counts, and the chain of includes.
CLANG_NOISE = re.compile(r"^(?:\d+ (?:errors?|warnings?)( and \d+ \w+)? generated\.|In file included from .*)$")


def speaks_json(compiler):
    """True for GCC, whose -fdiagnostics-format=json gives each message with its place."""
    try:
        version = subprocess.run([compiler, "--version"], capture_output=True, timeout=10, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return False
    text = version.stdout.decode(errors="replace")
    return "clang" not in text.lower() and "Free Software Foundation" in text


def json_marks(text):
    marks = []
    for document in text.splitlines():
        document = document.strip()
        if not document.startswith("["):
            continue
        try:
            diagnostics = json.loads(document)
        except ValueError:
            continue
        for diagnostic in diagnostics:
            locations = diagnostic.get("locations") or [{}]
            caret = locations[0].get("caret", {})
            message = diagnostic.get("message", "")
            for child in diagnostic.get("children", []):
                place = (child.get("locations") or [{}])[0].get("caret", {})
                where = f"{place['file']}:{place['line']}: " if "file" in place else ""
                message += f"\n{where}{child.get('kind', 'note')}: {child.get('message', '')}"
            # A fatal error (an include not found) stops the compiler: an error all the same.
            kind = diagnostic.get("kind", "error")
            marks.append(
                {
                    "file": caret.get("file", ""),
                    "line": caret.get("line", 0),
                    "column": caret.get("column", 0),
                    "severity": "error" if kind == "fatal error" else kind,
                    "message": message,
                }
            )
    return marks


def text_marks(text):
    """Each 'file:line:col: severity: text' line; notes join the mark before them."""
    marks = []
    for line in text.splitlines():
        found = TEXT_MARK.match(line)
        if found is None:
            continue
        severity = "error" if found["severity"] == "fatal error" else found["severity"]
        if severity == "note" and marks:
            marks[-1]["message"] += f"\n{found['file']}:{found['line']}: note: {found['message']}"
            continue
        marks.append(
            {
                "file": found["file"],
                "line": int(found["line"]),
                "column": int(found["column"] or 0),
                "severity": severity,
                "message": found["message"],
            }
        )
    return marks


def learner_names(text, folders):
    """The linker's text with the learner's file names: the run's folders and the object
    files' ".o" taken out (main.cpp.o: main.cpp)."""
    for folder in folders:
        text = text.replace(folder.rstrip("/") + "/", "")
    return OBJECT_FILE.sub(r"\1", OBJECT_BEFORE_PLACE.sub("", text))


def link_marks(text, folders):
    """The linker's errors as marks, each on the source and line that it names, or with
    line 0 (a message of the whole program) where it names none; with the learner's file
    names. Its "in function" lines join the mark after them."""
    marks = []
    context = None
    for line in learner_names(text, folders).splitlines():
        line = CODE_PLACE.sub("", LINKER.sub("", line.strip(), count=1), count=1)
        if not line or LINK_END.match(line):
            continue
        found = LINK_CONTEXT.match(line)
        if found is not None:
            context = found["function"]
            continue
        found = LINK_PLACE.match(line)
        message = found["message"] if found else line
        if context is not None:
            message += f" (in function {context})"
            context = None
        placed = found is not None and found["line"] is not None
        marks.append({"file": found["file"] if placed else "", "line": int(found["line"]) if placed else 0,
                      "column": 0, "severity": "error", "message": message})
    return marks


class Builder:
    """Compiles with one compiler; keeps each object file it made, by what went into it, so
    that the classes built alongside an edited check are compiled once. The kept files are
    the server's own, in a folder no stage can reach; a stage gets copies of them."""

    def __init__(self, compiler, walls, cache):
        self.compiler = compiler
        self.walls = walls
        # Without walls, each stage's folder has a name of its own, which the debug
        # information of a kept object would still name: nothing is kept then.
        self.cache = cache if walls.bwrap is not None else None
        self.json = speaks_json(compiler)

    def _key(self, name, files):
        digest = hashlib.sha256()
        for part in [self.compiler, *FLAGS, name, files[name]]:
            digest.update(part.encode() + b"\0")
        # Every header, since any of them may be included.
        for other in sorted(files):
            if other == name or not other.endswith(SOURCES):
                digest.update(other.encode() + b"\0" + files[other].encode() + b"\0")
        return digest.hexdigest()

    def _kept(self, key):
        if self.cache is None:
            return None
        try:
            with open(os.open(os.path.join(self.cache, key + ".o"), os.O_RDONLY | os.O_NOFOLLOW), "rb") as kept:
                return kept.read()
        except OSError:
            return None

    def _keep(self, key, data):
        if self.cache is None:
            return
        scratch = os.path.join(self.cache, f".{key}.{os.getpid()}.{threading.get_ident()}")
        with open(os.open(scratch, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600), "wb") as out:
            out.write(data)
        os.replace(scratch, os.path.join(self.cache, key + ".o"))

    def build(self, files, environment):
        """Compiles and links files (name: text) in one stage; a dict: ok, marks, output (the
        compiler's text when it gave no marks), stopped (the limit that stopped the stage, or
        None), and program (its bytes, when ok)."""
        sources = [name for name in sorted(files) if name.endswith(SOURCES)]
        inputs = [(name, text.encode(), 0o644) for name, text in files.items()]
        fresh = []
        for name in sources:
            kept = self._kept(self._key(name, files))
            if kept is None:
                fresh.append(name)
            else:
                inputs.append((name + ".o", kept, 0o644))
        form = ["-fdiagnostics-format=json"] if self.json else ["-fno-caret-diagnostics"]
        # The translation units in parallel, each with its messages in a file of its own;
        # then, if every one compiled, the link, with its messages in a file too.
        script = ""
        # Inside the walls the folder is always /run/work, which the debug information names:
        # a kept object then leads gdb and --why to the sources of the run that uses it.
        # clang++ names a header found beside its source "./Box.h", which gdb cannot place:
        # the map makes it "Box.h", in that folder. Neither changes code.
        for index, name in enumerate(fresh):
            command = shlex.join([self.compiler, *FLAGS, "-fdebug-prefix-map=./=", *form, "-c", name,
                                  "-o", name + ".o"])
            script += f"{command} 2>{shlex.quote(name + '.diag')} & unit{index}=$!\n"
        script += "compiled=yes\n"
        script += "".join(f"wait $unit{index} || compiled=no\n" for index in range(len(fresh)))
        link = shlex.join([self.compiler, *(name + ".o" for name in sources), "-o", PROGRAM])
        script += f'[ $compiled = yes ] && {link} >{LINK_LOG} 2>&1\n'
        built = stage.run(["sh", "-c", script], self.walls, limits.COMPILE, environment, files=inputs,
                          keep=["*.diag", "*.o", PROGRAM, LINK_LOG])
        made = built["files"]
        marks, text = [], ""
        for name in fresh:
            written = made.get(name + ".diag", b"").decode(errors="replace")
            found = json_marks(written) if self.json else text_marks(written)
            marks += found
            # What came as no mark (a message from the driver, say) is shown as it is.
            text += "".join(line + "\n" for line in written.splitlines() if line.strip() and
                            not (self.json and line.lstrip().startswith("[")) and
                            not (not self.json and (TEXT_MARK.match(line) or CLANG_NOISE.match(line))))
        if built["stopped"] is not None:
            return {"ok": False, "marks": marks, "output": text, "stopped": built["stopped"]}
        # A fork refused (the user's process count, machine-wide, at its limit) leaves no mark.
        if FORK_REFUSED.search(built["stderr"] + text.encode()) and PROGRAM not in made:
            return {"ok": False, "marks": marks, "output": text, "stopped": "processes"}
        if any(mark["severity"] == "error" for mark in marks) or not all(name + ".o" in made or name not in fresh
                                                                          for name in sources):
            return {"ok": False, "marks": marks, "output": text, "stopped": None}
        for name in fresh:
            self._keep(self._key(name, files), made[name + ".o"])
        if PROGRAM not in made:
            link_text = made.get(LINK_LOG, b"").decode(errors="replace")
            found = link_marks(link_text, [sandbox.WORK])
            # Without a mark (a linker that was stopped, say), its words as they are.
            said = "" if found else learner_names(link_text, [sandbox.WORK])
            return {"ok": False, "linking": True, "marks": marks + found, "output": text + said,
                    "stopped": None}
        return {"ok": True, "marks": marks, "output": text, "stopped": None, "program": made[PROGRAM]}
