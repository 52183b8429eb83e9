"""The statement events: a breakpoint where each statement's code begins, in the files
of the sections' functions, and the statement noted again when a call returns into it."""

import os
import re

import gdb  # pylint: disable=import-error

import statements
from walks import ANONYMOUS, TraceError, block_at, display_name, frames_outward, plain_name

# The statements that a loop goes back up to.
LOOP_HEAD = re.compile(r"^(?:\}\s*)?(for|while|do)\b")


def written_by_compiler(source, function):
    """An implicit member: its line is the class's, where its name is not followed by '('."""
    short = plain_name(function.name).lstrip("~")
    text = source.code[function.line - 1] if 0 < function.line <= len(source.code) else ""
    return (
        "::" in function.name
        and re.search(rf"\b{re.escape(short)}\s*\(", text) is None
        and "operator" not in function.name
    )


class StatementNotes:
    def __init__(self, tracer):
        self.tracer = tracer
        self.sources = {}  # full name of each statement file -> its statements.Source
        self.clean_up = []  # [start, end) of code marked with an earlier statement's line
        self.last_statement = None  # (frame key, line) of the last statement note
        self.frame_lines = {}  # frame key -> line of its last statement note

    def source(self, path):
        """The statements of a file, read on first use."""
        if path not in self.sources:
            document = self.tracer.document
            self.sources[path] = statements.Source(document.source_lines[document.source_name(path)])
        return self.sources[path]

    def skipped(self, source, function):
        """A member of a traced class, whose work the notes of births, deaths and assignments
        tell, or a member the compiler wrote."""
        owner = function.name.replace(ANONYMOUS, "").split("(")[0].rsplit("::", 1)[0]
        traced = {name.replace(ANONYMOUS, "") for name in self.tracer.naming.classes}
        return owner in traced or written_by_compiler(source, function)

    def set_breakpoints(self, path, symtab):
        """A breakpoint where each statement's code begins: at the start of every run of
        line-table rows of one line, except the function's own first line (its prologue),
        in every function of the file but the ones the compiler wrote (a class's implicit
        members, whose lines are the class's)."""
        lines = self.tracer.document.source_lines[self.tracer.document.source_name(path)]
        program = gdb.current_progspace().filename
        if os.path.getmtime(path) > os.path.getmtime(program):
            raise TraceError(f"{path} is newer than {program}: rebuild it, or the notes would name the wrong lines")
        source = statements.Source(lines)
        self.sources[path] = source
        rows = {}
        for row in symtab.linetable():
            rows[row.pc] = row.line  # of rows at one pc, the last one holds
        previous = None
        starts = []  # (line, pc, its function's line, whether the line came before in it)
        functions = {}
        seen = set()  # (function, line) met so far, in the order of the code
        for pc in sorted(rows):
            line = rows[pc]
            if line != previous and line != 0:
                block = block_at(pc)
                if block is not None and not self.skipped(source, block.function):
                    if block.start != pc:
                        starts.append((line, pc, block.function.line, (block.function.name, line) in seen))
                    seen.add((block.function.name, line))
                    functions[block.function.name] = block.function.line
            previous = line
        function_lines = set(functions.values())
        for line in sorted({start[0] for start in starts} | function_lines - {0}):
            if line > len(source.code) or not source.code[line - 1].strip():
                raise TraceError(
                    f"{path} no longer matches the program (its line {line} has no code, but the program's "
                    "line table says it has): rebuild the program"
                )
        for line in sorted(function_lines):
            source.add_function(line)
        ends = sorted(rows)
        for line, pc, function_line, again in starts:
            # Code marked again with a statement's line, after the code of later ones, is a
            # loop's test, a block's end, or clean-up: gcc destroys an array's elements in a
            # loop marked with the array's declaration.
            text = source.statement(line, function_line)[2]
            if again and LOOP_HEAD.match(text) is None and text != "}":
                following = [row_pc for row_pc in ends if row_pc > pc and rows[row_pc] != line]
                self.clean_up.append((pc, following[0] if following else pc + 1))
                continue
            self.add_breakpoint(f"*{pc}", path, line)
        # A function whose body begins on its own line: its first statement comes after
        # the prologue (gdb skips a prologue when a breakpoint names the function's line).
        for line in sorted(function_lines):
            if not source.begins_on(line, line):
                continue
            breakpoint = self.add_breakpoint(f"{path}:{line}", path, line)
            if any(location.source is None or location.source[1] != line for location in breakpoint.locations):
                breakpoint.delete()

    def add_breakpoint(self, spec, path, line):
        return self.tracer.stops.breakpoint(spec, lambda: self.reached(gdb.newest_frame(), path, line))

    def reached(self, frame, path, line, continued=False):
        tracer = self.tracer
        key = tracer.stops.cache.frame_key(frame)
        # A call that returns to where the next statement begins: gdb may report the
        # statement's breakpoint first, but the call's end came before it.
        tracer.returns.reach(frame.pc(), frame)
        if tracer.document.section is None:
            return  # main or the run order itself, not a section
        if tracer.lifetimes.unwinding and not continued:
            # Clean-up code between a throw and its catch carries whatever lines the
            # compiler gave it (clang: the function's last); a destructor it runs notes the
            # statement it runs in.
            return
        event = self.event(frame, key, path, line, continued)
        if event is not None:
            tracer.document.add(event)
            tracer.naming.from_frame(frame)

    def event(self, frame, key, path, line, continued):
        """The event of the statement that line belongs to, or None when it is the one
        just noted (clang marks a call's line before the statement's first)."""
        document = self.tracer.document
        first, last, text, rest = self.sources[path].statement(line, frame.function().line)
        if self.last_statement == (key, first) and not continued:
            return None
        self.last_statement = (key, first)
        depth = key[1]
        for other in [k for k in self.frame_lines if k[1] >= depth]:
            del self.frame_lines[other]  # frames that returned
        self.frame_lines[key] = first
        event = {
            "kind": "statement",
            "at": document.offset(),
            "file": document.source_name(path),
            "line": first,
            "last_line": last,
            "text": text,
            "function": display_name(frame.function().name),
            "depth": depth,
            "continued": continued,
            "fields": self.tracer.lifetimes.live_fields(),
        }
        if rest and frame.function().line != first:  # not a function on one line
            event["rest_of_line"] = rest  # another statement begins on its last line
        return event

    def resume(self, frame):
        """Before an object's event: if the statement running it is not the last one noted
        (a call returned into it, or no breakpoint marks its line), note it again."""
        for outer in frames_outward(frame):
            sal = outer.find_sal()
            if sal.symtab is not None and outer.function() is not None and sal.symtab.fullname() in self.sources:
                if self.in_clean_up(outer):
                    return  # the statement noted last, a block's end, is the one running
                path = sal.symtab.fullname()
                if self.skipped(self.sources[path], outer.function()):
                    continue  # an implicit member, whose lines are its class's
                first = self.sources[path].statement(sal.line, outer.function().line)[0]
                key = self.tracer.stops.cache.frame_key(outer)
                if self.last_statement != (key, first):
                    continued = self.frame_lines.get(key) == first
                    self.reached(outer, path, sal.line, continued)
                return

    def in_clean_up(self, frame):
        # A caller's pc is the return address: the call is the byte before it.
        pc = frame.pc() - (0 if frame.level() == 0 else 1)
        return any(start <= pc < end for start, end in self.clean_up)
