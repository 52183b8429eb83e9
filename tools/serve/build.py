"""Compiles a learner's files as the gcc-annotate build does, and turns the compiler's
messages into marks: file, line, column, severity and text."""

import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess

import limits
import stage

# The gcc-annotate build's own flags; the warnings only add marks.
FLAGS = ["-std=c++17", "-O0", "-g", "-Wall", "-Wextra", "-fno-diagnostics-color"]
PROGRAM = "program"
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
    that the classes built alongside an edited check are compiled once."""

    def __init__(self, compiler, walls, cache, link):
        self.compiler = compiler
        self.walls = walls
        self.cache = cache
        # A path that stays the same from run to run, a link to the folder of the run going on.
        self.link = link
        self.json = speaks_json(compiler)

    def _point_link(self, folder):
        """The link names this run's folder, from now until the next run."""
        part = self.link + ".part"
        if os.path.lexists(part):
            os.unlink(part)
        os.symlink(folder, part)
        os.replace(part, self.link)

    def _key(self, name, files):
        digest = hashlib.sha256()
        for part in [self.compiler, *FLAGS, name, files[name]]:
            digest.update(part.encode() + b"\0")
        # Every header, since any of them may be included.
        for other in sorted(files):
            if other == name or not other.endswith(".cpp"):
                digest.update(other.encode() + b"\0" + files[other].encode() + b"\0")
        return digest.hexdigest()

    def build(self, files, folder, environment):
        """Compiles and links files (name: text) in folder; a dict: ok, marks, output (the
        compiler's text when it gave no marks), timed_out."""
        sources = [name for name in sorted(files) if name.endswith(".cpp")]
        fresh = []
        for name in sources:
            cached = os.path.join(self.cache, self._key(name, files) + ".o")
            if os.path.exists(cached):
                shutil.copyfile(cached, os.path.join(folder, name + ".o"))
            else:
                fresh.append(name)
        form = ["-fdiagnostics-format=json"] if self.json else ["-fno-caret-diagnostics"]
        # The translation units in parallel, each with its messages in a file of its own.
        # The debug information names the link as the compilation folder, a whole path that stays
        # the same from run to run: gdb takes a source it cannot make a whole path of for none of
        # the program's own, and an object file kept for a later run still leads gdb and --why to
        # that run's sources. clang++ names a header found beside its source "./Box.h", which gdb
        # cannot place: the second map makes it "Box.h", in the compilation folder. None of it
        # changes code, so the kept file's key leaves it out.
        self._point_link(folder)
        named = [f"-fdebug-prefix-map={folder}={self.link}", "-fdebug-prefix-map=./="]
        commands = [shlex.join([self.compiler, *FLAGS, *named, *form, "-c", name, "-o", name + ".o"])
                    for name in fresh]
        script = "".join(f"{command} 2>{shlex.quote(name + '.diag')} &\n" for command, name in zip(commands, fresh))
        script += "wait\n"
        compiled = stage.run(["sh", "-c", script], self.walls, limits.COMPILE, folder, environment)
        marks, text = [], ""
        for name in fresh:
            path = os.path.join(folder, name + ".diag")
            if os.path.exists(path):
                with open(path, encoding="utf-8", errors="replace") as diag:
                    written = diag.read()
                found = json_marks(written) if self.json else text_marks(written)
                marks += found
                # What came as no mark (a message from the driver, say) is shown as it is.
                text += "".join(line + "\n" for line in written.splitlines() if line.strip() and
                                not (self.json and line.lstrip().startswith("[")) and
                                not (not self.json and (TEXT_MARK.match(line) or CLANG_NOISE.match(line))))
        if compiled["timed_out"]:
            return {"ok": False, "marks": marks, "output": text, "timed_out": True}
        objects = [name + ".o" for name in sources]
        if not all(os.path.exists(os.path.join(folder, obj)) for obj in objects) or any(
            mark["severity"] == "error" for mark in marks
        ):
            return {"ok": False, "marks": marks, "output": text, "timed_out": False}
        for name in fresh:
            shutil.copyfile(os.path.join(folder, name + ".o"), os.path.join(self.cache, self._key(name, files) + ".o"))
        linked = stage.run([self.compiler, *objects, "-o", PROGRAM], self.walls, limits.COMPILE, folder, environment)
        link_text = (linked["stdout"] + linked["stderr"]).decode(errors="replace")
        if linked["status"] != 0:
            found = link_marks(link_text, [folder, self.link])
            # Without a mark (a linker that was stopped, say), its words as they are.
            said = "" if found else learner_names(link_text, [folder, self.link])
            return {"ok": False, "linking": True, "marks": marks + found, "output": text + said,
                    "timed_out": linked["timed_out"]}
        return {"ok": True, "marks": marks, "output": text, "timed_out": False}
