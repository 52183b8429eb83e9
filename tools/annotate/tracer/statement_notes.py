"""The statement events: a breakpoint where each statement's code begins, in the files
of the sections' functions, and the statement noted again when a call returns into it."""

import os
import re

import gdb  # pylint: disable=import-error

import member_kinds
import statement_columns
import statements
from walks import ANONYMOUS, TraceError, block_at, display_name, plain_name

# The statements that a loop goes back up to.
LOOP_HEAD = re.compile(r"^(?:\}\s*)?(for|while|do)\b")
# A handler's head, which only an exception reaches.
CATCH = re.compile(r"^(?:\}\s*)?catch\b")
# A range-for whose variable is a structured binding: for (auto& [key, value] : m) {
BINDING_FOR = re.compile(r"^for\s*\([^;:]*\[[^\]]*\]\s*:")


# A lambda's closure type: gcc's main()::<lambda()>, clang's main::$_0.
CLOSURE_MEMBER = re.compile(r"(<lambda|\$_\d+::)")


def written_by_compiler(source, function):
    """An implicit member: its line is the class's, where its name is not followed by '('.
    A lambda's closure has only one member the program wrote, its operator()."""
    if CLOSURE_MEMBER.search(function.name) and "operator()" not in function.name:
        return True
    short = plain_name(function.name).lstrip("~")
    text = source.code[function.line - 1] if 0 < function.line <= len(source.code) else ""
    return (
        "::" in function.name
        and re.search(rf"\b{re.escape(short)}\s*\(", text) is None
        and "operator" not in function.name
    )


def internal(function):
    """Whether a function has internal linkage: in an anonymous namespace, or static."""
    if "(anonymous namespace)" in function.name:
        return True
    return gdb.lookup_global_symbol(function.name.split("(")[0]) is None


class StatementNotes:
    def __init__(self, tracer):
        self.tracer = tracer
        self.sources = {}  # full name of each statement file -> its statements.Source
        self.clean_up = []  # [start, end) of code marked with an earlier statement's line
        self.remapped = []  # (start, end, line): code whose line-table line is another statement's
        self.last_statement = None  # (frame key, line, column) of the last statement note
        self.frame_lines = {}  # frame key -> (line, column) of its last statement note
        self.spans = {}  # (path, shared line) -> [(start, end, column)]: the code of each of its statements
        self.entry_lines = {}  # entry pc -> line, of the functions whose symbol has no line (gcc's lambdas)
        self.program_rows = None  # the DWARF line table's rows, read once a file has a shared line
        self.section_files = set()  # the files of the sections' functions
        self.traced = None  # the traced classes' names, without an anonymous namespace
        self.friend_names = None
        self.by_function = {}  # function name -> [(breakpoint, its location or None for all)]
        # A section's function (but main) -> its code's [start, end) and its statements'
        # (pc, path, line, column): their breakpoints are placed when it begins.
        self.section_code = {}
        self.armed = {}  # a section's function -> its statements' breakpoints, while they are placed

    def source(self, path):
        """The statements of a file, read on first use."""
        if path not in self.sources:
            document = self.tracer.document
            self.sources[path] = statements.Source(document.source_lines[document.source_name(path)])
        return self.sources[path]

    def skipped(self, source, function, friends=False):
        """A member of a traced class, whose work the notes of births, deaths and
        assignments tell, or a member the compiler wrote; with friends, a friend function
        or a member of a friend class of a traced class too (in a file that holds no
        section's function, their work is the class's)."""
        name = function.name.replace(ANONYMOUS, "").split("(")[0]
        owner = name.rsplit("::", 1)[0]
        if owner in self.traced_names():
            return True
        if friends and (name in self.friends() or f"{owner}::" in self.friends()):
            return True
        return source is not None and written_by_compiler(source, function)

    def traced_names(self):
        if self.traced is None:
            self.traced = {name.replace(ANONYMOUS, "") for name in self.tracer.naming.classes}
        return self.traced

    def friends(self):
        """The functions that traced classes declare as friends."""
        if self.friend_names is None:
            self.friend_names = set()
            for class_name in self.tracer.naming.classes:
                self.friend_names |= member_kinds.friend_names(self.tracer.memory.class_type(class_name))
        return self.friend_names

    def called_by_skipped(self, frame):
        """Whether the frame runs inside a call made by a skipped function (a traced class's
        member calling a helper of its file), before a section's function or main."""
        for outer in self.tracer.stops.cache.outward(frame.older()):
            function = outer.function()
            if function is None:
                continue
            if function.name == "main" or plain_name(function.name) in self.tracer.sections.names:
                return False
            symtab = outer.find_sal().symtab
            if self.skipped(self.sources.get(symtab.fullname()) if symtab else None, function, friends=True):
                return True
        return False

    def set_breakpoints(self, path, symtab):
        """A breakpoint where each statement's code begins: at the start of every run of
        line-table rows of one line, except the function's own first line (its prologue),
        in every function of the file but the ones the compiler wrote (a class's implicit
        members, whose lines are the class's)."""
        lines = self.tracer.document.read_source(path)
        program = gdb.current_progspace().filename
        if os.path.getmtime(path) > os.path.getmtime(program):
            raise TraceError(f"{path} is newer than {program}: rebuild it, or the notes would name the wrong lines")
        source = statements.Source(lines)
        self.sources[path] = source
        other_file = path not in self.section_files
        if not other_file:
            self.tracer.document.source_name(path)  # the sections' files are in the document's sources
        rows = {}
        for row in symtab.linetable():
            rows[row.pc] = row.line  # of rows at one pc, the last one holds
        starts = []  # (line, pc, its function's line, whether the line came before in it)
        functions = {}
        seen = set()  # (function, line) met so far, in the order of the code
        blocks = {}  # the function block at each pc where a run of rows of one line begins
        previous = None
        for pc in sorted(rows):
            if rows[pc] != previous and rows[pc] != 0:
                block = block_at(pc)
                if block is not None:
                    blocks[pc] = block
                    self.tracer.calls.consider(block)
            previous = rows[pc]
        previous = None
        for pc in sorted(rows):
            line = rows[pc]
            if line != previous and line != 0:
                block = blocks.get(pc)
                if block is not None and other_file and internal(block.function):
                    # In a file without a section's function, the helpers it keeps to itself
                    # (static, or in an anonymous namespace) are left out: they serve its other
                    # functions, often a traced class's, and a breakpoint in each would stop
                    # the run at every call (Rational.cpp's arithmetic, a stream buffer's reads).
                    block = None
                if block is not None and not self.skipped(source, block.function, friends=other_file):
                    function_line = block.function.line
                    if function_line == 0:
                        # gcc gives a lambda's operator() no line: its first row's is the lambda's.
                        function_line = self.entry_lines.setdefault(block.start, rows.get(block.start, 0))
                    if block.start != pc:
                        starts.append((line, pc, function_line, (block.start, line) in seen))
                    seen.add((block.start, line))
                    functions[block.start] = (function_line, block.end)
            previous = line
        function_lines = {function_line for function_line, _ in functions.values()}
        for line in sorted({start[0] for start in starts} | function_lines - {0}):
            if line > len(source.code) or not source.code[line - 1].strip():
                raise TraceError(
                    f"{path} no longer matches the program (its line {line} has no code, but the program's "
                    "line table says it has): rebuild the program"
                )
        for line in sorted(function_lines):
            source.add_function(line)
        # pc -> (line, column) where each statement of a shared line begins: a breakpoint of its own.
        columns = {pc: (line, column) for pc, line, column in self.shared_line_starts(path, source, rows, functions)}
        placed = set()
        ends = sorted(rows)
        last_lines = {}  # a function's line -> the last line its code is marked with
        for line, _, function_line, _ in starts:
            last_lines[function_line] = max(line, last_lines.get(function_line, 0))
        for index, (line, pc, function_line, again) in enumerate(starts):
            before = starts[index - 1] if index > 0 and starts[index - 1][2] == function_line else None
            after = starts[index + 1] if index + 1 < len(starts) and starts[index + 1][2] == function_line else None
            column = self.column_at(pc, path, line)
            text = source.statement(line, function_line, column)[2]
            if again and before and after and LOOP_HEAD.match(text) and (
                before[0] == after[0] != line or self.binding_read(source, line, function_line, before, after)
            ):
                # clang marks a structured binding's reads inside the statement that uses
                # them with the binding's line (the range-for's): that statement's code.
                self.remapped.append((pc, after[1], after[0]))
                continue
            if text == "}" and line == last_lines[function_line] and not again and after and not after[3] and (
                not CATCH.match(source.statement(after[0], function_line)[2])
            ):
                # Code marked with the function's closing brace, first, just before the code
                # of a statement not met yet: gcc's for the array of an initializer list,
                # which belongs to that statement. (gcc puts a handler's code after the
                # function's end, which the brace's code then is.)
                self.remapped.append((pc, after[1], after[0]))
                continue
            if text == "}" and line == last_lines[function_line] and again and after and any(
                not other[3] for other in starts[index + 1 :] if other[2] == function_line
            ):
                # Marked with the closing brace again, before a statement not met yet: the
                # clean-up of the statement before (gcc: an initializer list's array).
                self.clean_up.append((pc, after[1]))
                continue
            # Code marked again with a statement's line, after the code of later ones, is a
            # loop's test, a block's end, or clean-up: gcc destroys an array's elements in a
            # loop marked with the array's declaration. (On a shared line, the first code of
            # a statement after the code of other lines is that statement's beginning.)
            # But code of a later line that comes right after a block's closing brace begins
            # that statement: gcc places the statement after a handler's end there, and jumps
            # back to the code of it laid out before the handler.
            after_block = before is not None and before[0] < line and (
                source.statement(before[0], function_line)[2] == "}")
            if (again and LOOP_HEAD.match(text) is None and text != "}" and not CATCH.match(text)
                    and pc not in columns and not after_block):
                following = [row_pc for row_pc in ends if row_pc > pc and rows[row_pc] != line]
                self.clean_up.append((pc, following[0] if following else pc + 1))
                continue
            self.add_statement_breakpoint(pc, path, line, column)
            placed.add(pc)
        for pc, (line, column) in columns.items():
            source.separate.add((line, column))
            if pc not in placed:
                self.add_statement_breakpoint(pc, path, line, column)
        # A function whose body begins on its own line: its first statement comes after
        # the prologue (gdb skips a prologue when a breakpoint names the function's line).
        for line in sorted(function_lines):
            if not source.begins_on(line, line):
                continue
            breakpoint = self.add_breakpoint(f"{path}:{line}", path, line)
            if any(location.source is None or location.source[1] != line for location in breakpoint.locations):
                breakpoint.delete()
                continue
            # A lambda's closure has members on its line too. gdb may also give a function more
            # than one location on its line (gcc's one-line lambda: one where a range-for in
            # it begins); its first statement is at the first.
            kept = {}  # the entry of each function of the program's own -> its first location
            for location in breakpoint.locations:
                block = block_at(location.address)
                if block is not None and not self.skipped(source, block.function, friends=other_file):
                    kept[block.start] = min(kept.get(block.start, location.address), location.address)
            for location in breakpoint.locations:
                block = block_at(location.address)
                if block is None or kept.get(block.start) != location.address:
                    location.enabled = False
                else:
                    self.by_function.setdefault(block.function.name, []).append((breakpoint, location))

    @staticmethod
    def binding_read(source, line, function_line, before, after):
        """Whether code marked with a range-for's line, between two statements of its body,
        is clang's read of its structured binding that begins the later one: the loop's
        own code after its body (the next element) is followed by code after the loop."""
        if not BINDING_FOR.match(source.statement(line, function_line)[2]):
            return False
        end = source.block_end(line, function_line)
        return end is not None and line < before[0] <= end and line < after[0] <= end

    def add_statement_breakpoint(self, pc, path, line, column):
        """The breakpoint where a statement's code begins, kept by its function's name; in a
        section's function, once the section begins (see arm)."""
        block = block_at(pc)
        if block is None:
            self.add_breakpoint(f"*{pc}", path, line, column)
            return
        name = block.function.name
        if name != "main" and plain_name(name) in self.tracer.sections.names:
            self.section_code.setdefault(name, ((block.start, block.end), []))[1].append((pc, path, line, column))
            return
        breakpoint = self.add_breakpoint(f"*{pc}", path, line, column, entry=block.start)
        self.by_function.setdefault(name, []).append((breakpoint, None))

    def arm(self, function_name, alone):
        """A section's function was entered: its statements get their breakpoints. alone: a
        section begins with it, so the functions of the sections before run no more (unless
        called, which places theirs again), and theirs go, with their idle return
        breakpoints. Every breakpoint, even a disabled one, slows each of gdb's stops (by
        about a microsecond here), and most statements of a demonstration's fifteen
        sections run once; runs of one function in a row keep them."""
        if alone:
            for other in [name for name in self.armed if name != function_name]:
                for breakpoint in self.armed.pop(other):
                    breakpoint.delete()
                self.tracer.returns.drop_idle(*self.section_code[other][0])
        if function_name in self.armed or function_name not in self.section_code:
            return
        entry = self.section_code[function_name][0][0]
        self.armed[function_name] = [self.add_breakpoint(f"*{pc}", path, line, column, entry=entry)
                                     for pc, path, line, column in self.section_code[function_name][1]]

    def retire(self, function_name):
        """No statement of that function is noted any more: it runs the sections (main, a
        table's loop), and a function below a section's in the stack runs only between
        sections, unless a section calls it again, recursively. Its breakpoints would
        only slow the run."""
        for breakpoint, location in self.by_function.pop(function_name, []):
            if location is None:
                breakpoint.delete()
            else:
                location.enabled = False

    def shared_line_starts(self, path, source, gdb_lines, functions):
        """(pc, line, column) where the code of each statement of a line that holds several
        begins, from the DWARF line table's columns; none where it has no columns."""
        shared = []
        loops = set()
        for start, (function_line, end) in functions.items():
            lines = source.shared_lines(function_line)
            if lines:
                shared.append((start, end, lines))
            for line, statements_there in lines.items():
                for column, _, _ in statements_there:
                    if LOOP_HEAD.match(source.statement(line, function_line, column)[2]):
                        loops.add((line, column))
        if not shared:
            return []
        if self.program_rows is None:
            self.program_rows = statement_columns.program_rows(gdb.current_progspace().filename) or []
        bias = statement_columns.load_bias(gdb_lines, self.program_rows, path)
        if bias is None:
            return []
        code = statement_columns.ranges(self.program_rows, path, bias)
        starts, spans = statement_columns.placements(code, shared, loops)
        for start, end, line, column in spans:
            self.spans.setdefault((path, line), []).append((start, end, column))
        return starts

    def column_at(self, pc, path, line):
        """The column (from 0) of the statement of a shared line whose code is at pc, or None."""
        for start, end, column in self.spans.get((path, line), ()):
            if start <= pc < end:
                return column
        return None

    def function_line(self, function):
        if function.line:
            return function.line
        return self.entry_lines.get(int(function.value().address), 0)

    def add_breakpoint(self, spec, path, line, column=None, entry=None):
        """entry: the first pc of the function of a breakpoint with one location, which then
        rests after each hit (see Stops.rest)."""
        placed = []

        def hit():
            frame = gdb.newest_frame()
            self.reached(frame, path, line, column=column)
            if entry is not None and frame.is_valid() and not self.recursing(frame):
                self.tracer.stops.rest(placed[0], entry)

        placed.append(self.tracer.stops.breakpoint(spec, hit))
        return placed[0]

    def recursing(self, frame):
        """Whether the frame's function has an older call running too: a return into that
        call could run the statement again with no stop between, so its breakpoint
        cannot rest (main is never called again)."""
        name = frame.function().name
        if name == "main":
            return False
        for outer in self.tracer.stops.cache.outward(frame.older()):
            function = outer.function()
            if function is not None and function.name in (name, "main"):
                return function.name == name
        return False

    def reached(self, frame, path, line, continued=False, column=None):
        tracer = self.tracer
        key = tracer.stops.cache.frame_key(frame)
        # A call that returns to where the next statement begins: gdb may report the
        # statement's breakpoint first, but the call's end came before it.
        tracer.returns.reach(frame.pc(), frame)
        if tracer.document.section is None:
            return  # main or the run order itself, not a section
        if path not in self.section_files and self.called_by_skipped(frame):
            return  # the work of a traced class's member, told by its object's events
        if tracer.lifetimes.unwinding and not continued:
            # Clean-up code between a throw and its catch carries whatever lines the
            # compiler gave it (clang: the function's last); a destructor it runs notes the
            # statement it runs in.
            return
        event = self.event(frame, key, path, line, continued, column)
        if event is not None:
            if tracer.lifetimes.unseen and not continued:
                tracer.lifetimes.born_unseen(frame, event["line"])
            tracer.document.add(event)
            if tracer.lifetimes.live:  # with no object alive, there is nothing to name
                tracer.naming.from_frame(frame)

    def event(self, frame, key, path, line, continued, column=None):
        """The event of the statement that line (at column, on a shared line) belongs to,
        or None when it is the one just noted (clang marks a call's line before the
        statement's first)."""
        document = self.tracer.document
        function_line = self.function_line(frame.function())
        first, last, text, rest, column = self.sources[path].statement(line, function_line, column)
        if self.last_statement == (key, first, column) and not continued:
            return None
        self.last_statement = (key, first, column)
        depth = key[1]
        for other in [k for k in self.frame_lines if k[1] >= depth]:
            del self.frame_lines[other]  # frames that returned
        self.frame_lines[key] = (first, column)
        event = {
            "kind": "statement",
            "at": document.offset(),
            "file": document.source_name(path),
            "line": first,
            "last_line": last,
            "column": column + 1,
            "text": text,
            "function": display_name(frame.function().name),
            "depth": depth,
            "continued": continued,
        }
        steps = self.tracer.steps
        if steps:
            event["fields"] = self.tracer.lifetimes.live_fields()
        if rest and function_line != first:  # not a function on one line
            event["rest_of_line"] = rest  # another statement begins on its last line
        pointers = self.tracer.pointees.of(frame, key, path, first, text) if steps else None
        if pointers:
            event["pointers"] = pointers
        if self.tracer.pages:
            event["variables"] = self.tracer.variables.of(frame, key, first)
        return event

    def resume(self, frame):
        """Before an object's event: if the statement running it is not the last one noted
        (a call returned into it, or no breakpoint marks its line), note it again."""
        for outer in self.tracer.stops.cache.outward(frame):
            sal = outer.find_sal()
            if sal.symtab is not None and outer.function() is not None and sal.symtab.fullname() in self.sources:
                if self.in_clean_up(outer):
                    return  # the statement noted last, a block's end, is the one running
                path = sal.symtab.fullname()
                if self.skipped(self.sources[path], outer.function(), friends=path not in self.section_files):
                    continue  # an implicit member, whose lines are its class's
                line = self.line_at(outer, sal.line)
                column = None
                if (path, line) in self.spans:  # a caller's pc is the return address: the call is the byte before
                    column = self.column_at(outer.pc() - (0 if outer.level() == 0 else 1), path, line)
                found = self.sources[path].statement(line, self.function_line(outer.function()), column)
                key = self.tracer.stops.cache.frame_key(outer)
                if self.last_statement != (key, found[0], found[4]):
                    continued = self.frame_lines.get(key) == (found[0], found[4])
                    self.reached(outer, path, line, continued, column)
                return

    def line_at(self, frame, line):
        """The statement line of the frame's code: the line table's, unless remapped."""
        if not self.remapped:
            return line
        pc = frame.pc() - (0 if frame.level() == 0 else 1)
        return next((remapped for start, end, remapped in self.remapped if start <= pc < end), line)

    def in_clean_up(self, frame):
        # A caller's pc is the return address: the call is the byte before it.
        pc = frame.pc() - (0 if frame.level() == 0 else 1)
        return any(start <= pc < end for start, end in self.clean_up)
