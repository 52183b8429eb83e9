"""The part of annotate-run that runs inside gdb.

Loaded with gdb's -x, then `trace(CONFIG_PATH)` runs the program once and
writes what it saw as the JSON document that events.md describes: each
section (a run of a check), each statement of the sections' source files,
each construction, destruction and assignment of a traced class, and each
write to standard output, with the number of bytes the program had written at
that moment. Nothing here changes what the program writes: standard output is
only made unbuffered, so that the size of the output file is always the
number of bytes written.

The writes made within a section come from the log of native/write_recorder.c,
which native/launcher.c preloads into the program: a stop at each of them
would cost more than the rest of the run. gdb stops only at the writes made
between sections, whose statements are noted then (note_outside).

Every breakpoint returns False from stop(): the program never halts, gdb only
calls back. A callback that fails stops the program instead, and the failure
is the tool's, reported with its traceback.
"""

import bisect
import json
import os
import re
import struct
import traceback

import sys

import gdb  # pylint: disable=import-error

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import statements  # noqa: E402  (found through the path above)

ANONYMOUS = "(anonymous namespace)::"
# The types whose values gdb prints from their bytes alone.
NUMBER_CODES = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM)
# A write record's start: the output's size before and after, and the number of return addresses.
HEADER = struct.Struct("=3Q")
# gcc records its options; a statement-by-statement account needs none of these.
OPTIMISED = re.compile(r"(^| )-O([1-3sgz]|fast)?( |$)")
DEBUG_BUILD = "annotate-run needs a Debug build (-O0 -g)"
# Where the system's and the libraries' headers are: no class or statement there is the program's.
SYSTEM_DIRECTORIES = ("/usr/include/", "/usr/lib/", "/usr/local/include/", "/usr/local/lib/", "/usr/share/")


def read_write_log(path):
    """(start, end, return addresses) of each write that native/write_recorder.c logged."""
    try:
        with open(path, "rb") as log:
            data = log.read()
    except FileNotFoundError:
        return  # the program wrote nothing, or ended before its first write
    index = 0
    while index + HEADER.size <= len(data):
        start, end, count = HEADER.unpack_from(data, index)
        index += HEADER.size
        yield start, end, struct.unpack_from(f"={count}Q", data, index)
        index += 8 * count


class TraceError(Exception):
    """The program cannot be traced; the message says why."""


def plain_name(function_name):
    """'(anonymous namespace)::testSign()' -> 'testSign'."""
    without_parameters = function_name.split("(anonymous namespace)")[-1].split("(")[0]
    return without_parameters.split("::")[-1]


def display_name(function_name):
    """The function as a reader names it: without the anonymous namespace, and without its
    parameters but for an operator's, which tell prefix ++ from postfix."""
    name = function_name.replace(ANONYMOUS, "")
    if "operator" not in name:
        name = name.split("(")[0]
    return name


def frames_outward(frame):
    while frame is not None:
        yield frame
        frame = frame.older()


def frame_symbols(frame):
    """The variables and parameters in scope at the frame's pc, innermost scope first."""
    try:
        block = frame.block()
    except RuntimeError:  # a frame without debug information
        return
    while block is not None:
        for symbol in block:
            if symbol.is_variable or symbol.is_argument:
                yield symbol
        if block.function is not None:
            return
        block = block.superblock


# The statements that a loop goes back up to.
LOOP_HEAD = re.compile(r"^(?:\}\s*)?(for|while|do)\b")
# More elements than any learner's vector holds: a vector not yet constructed.
MOST_ELEMENTS = 100000


def member_name(class_name):
    """The name its constructors have: 'ns::Holder<int>' -> 'Holder'."""
    return class_name.split("<")[0].split("::")[-1]


def is_vector(gdb_type):
    return re.match(r"std::(__1::)?vector<", gdb_type.name or "") is not None


def stack_pointer(frame):
    return int(frame.read_register("sp"))


class Returns:
    """Calls back when a call returns to its caller. One breakpoint per return address,
    kept for the whole run, and the waiting calls told apart by the caller's stack
    pointer: the number of breakpoints stays that of the program's call sites, however
    many calls it makes."""

    def __init__(self, tracer):
        self.tracer = tracer
        self.breakpoints = {}  # return pc -> its breakpoint
        self.waiting = {}  # (return pc, caller's stack pointer) -> callbacks, last pushed first

    def when_returned(self, frame, callback):
        caller = frame.older()
        pc = caller.pc()
        if pc not in self.breakpoints:
            self.breakpoints[pc] = CallbackBreakpoint(self.tracer, f"*{pc}", lambda pc=pc: self.reach(pc))
        self.waiting.setdefault((pc, stack_pointer(caller)), []).append(callback)

    def reach(self, pc, frame=None):
        """The calls that returned to the newest frame (frame, when given) at pc, if any."""
        callbacks = self.waiting.pop((pc, stack_pointer(frame or gdb.newest_frame())), [])
        for callback in reversed(callbacks):
            callback()


class Tracer:
    def __init__(self, config):
        self.config = config
        self.output_path = config["output"]
        self.section_names = []  # the functions whose runs are the sections
        self.classes = set()  # the traced classes, by gdb's names
        self.events = []
        self.objects = {}  # uid -> description
        self.class_names = {}  # uid -> its class's name as gdb spells it
        self.live = {}  # address -> uid
        self.types = {}  # class name -> its gdb.Type
        self.under_way = set()  # addresses whose constructor or destructor is running
        self.returns = Returns(self)
        self.section = None  # index of the running section, None between sections
        self.sections = []  # name of each section that began
        self.numbers = {}  # section index -> the number of the last object born in it
        self.main_returned = False  # exit() was called: main returned, or the program ends
        self.last_statement = None  # (frame key, line) of the last statement note
        self.frame_lines = {}  # frame key -> line of its last statement note
        self.source_lines = {}  # file as events name it -> its lines
        self.sources = {}  # full name of each statement file -> its statements.Source
        self.clean_up = []  # [start, end) of code marked with an earlier statement's line
        self.own_files = {}  # full name -> whether it is one of the program's sources
        self.pending_write = None  # a write to standard output not yet ended
        self.outside_statement = None  # (frame key, statement event) of that write, outside any section
        self.mappings = []  # (start, end, storage) from the process's mappings
        self.failure = None  # the traceback of a callback that failed
        self.unwinding = False  # between a throw and the catch that takes it
        self.pointers = {}  # (frame key, name, line) of a pointer to a traced class -> its value
        self.depths = {}  # frame level -> its depth below main, in the current stop
        # (offset, the section from then on, whether gdb stops at the writes from then on)
        self.section_changes = [(0, None, True)]
        self.write_breakpoint = None  # on write(2), for the writes between sections
        self.trace_start = None  # the offset where the trace began, at main
        self.printed = {}  # (class, an object's bytes) -> its fields as printed
        self.number_classes = {}  # class -> whether its members are numbers only
        self.places = {}  # return address -> where the program's own code made that call, or None

    # The position in the transcript: every byte the program wrote is in the file.
    def offset(self):
        return os.path.getsize(self.output_path)

    def add(self, event):
        event["section"] = self.section
        self.events.append(event)

    # --- sections ---------------------------------------------------------

    def section_begins(self, frame):
        """A section's function was entered; a new section unless another one runs."""
        if self.section is not None:
            return
        name = plain_name(frame.function().name)
        self.enter_section(len(self.sections))
        self.sections.append(name)
        self.add({"kind": "section", "at": self.offset(), "name": name, "run": self.sections.count(name)})
        if name != "main":  # main's section ends with exit(), which main returns into
            self.returns.when_returned(frame, self.section_ends)

    def section_ends(self):
        self.enter_section(None)

    def main_ends(self):
        self.main_returned = True
        self.enter_section(None)

    def enter_section(self, section):
        """The running section changes (None: between sections). The write recorder tells
        each write within a section; gdb stops at the writes between sections, whose
        statements are noted only then (see note_outside)."""
        self.section = section
        stopped = section is None and not self.main_returned
        self.section_changes.append((self.offset(), section, stopped))
        if self.write_breakpoint is not None:
            self.write_breakpoint.enabled = stopped

    # --- sources --------------------------------------------------------------

    def source_name(self, path):
        """A file as events name it, its lines kept for the document's sources."""
        name = os.path.basename(path)
        if name not in self.source_lines:
            try:
                with open(path, encoding="utf-8", errors="replace") as source:
                    self.source_lines[name] = source.read().split("\n")
            except OSError as error:
                raise TraceError(f"cannot read {path}, a source of the program: {error.strerror}") from error
        return name

    def is_own(self, symtab):
        """Whether the file is one of the program's sources, not a system or library header."""
        path = symtab.fullname()
        if path not in self.own_files:
            self.own_files[path] = not path.startswith(SYSTEM_DIRECTORIES) and os.path.exists(path)
        return self.own_files[path]

    # --- statements -------------------------------------------------------

    def frame_key(self, frame):
        """A frame told apart by its function and its depth below main, stable across stops."""
        return (frame.function().name, self.depth(frame))

    def depth(self, frame):
        """Frames between this one and main. The walk outward stops at a frame whose depth
        is known: in one stop the depths are kept by frame level (counted from the newest
        frame), each frame unwound once, until the program goes on."""
        walked = []  # levels from the frame outward, to main or to a known depth
        depth_beyond = 0
        for outer in frames_outward(frame):
            level = outer.level()
            if level in self.depths:
                depth_beyond = self.depths[level]
                break
            function = outer.function()
            if function is not None and function.name == "main":
                self.depths[level] = 0
                break
            walked.append(level)
        for steps, level in enumerate(reversed(walked), start=1):
            self.depths[level] = depth_beyond + steps
        return self.depths[frame.level()]

    def statement(self, frame, path, line, continued=False):
        key = self.frame_key(frame)
        # A call that returns to where the next statement begins: gdb may report the
        # statement's breakpoint first, but the call's end came before it.
        self.returns.reach(frame.pc(), frame)
        if self.section is None:
            return  # main or the run order itself, not a section
        if self.unwinding and not continued:
            # Clean-up code between a throw and its catch carries whatever lines the
            # compiler gave it (clang: the function's last); a destructor it runs notes the
            # statement it runs in.
            return
        event = self.statement_event(frame, key, path, line, continued)
        if event is not None:
            self.add(event)
            self.name_from_frame(frame)

    def statement_event(self, frame, key, path, line, continued):
        """The event of the statement that line belongs to, or None when it is the one
        just noted (clang marks a call's line before the statement's first)."""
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
            "at": self.offset(),
            "file": self.source_name(path),
            "line": first,
            "last_line": last,
            "text": text,
            "function": display_name(frame.function().name),
            "depth": depth,
            "continued": continued,
            "fields": {
                str(uid): self.fields(address, self.class_names[uid]) for address, uid in self.live.items()
            },
        }
        if rest and frame.function().line != first:  # not a function on one line
            event["rest_of_line"] = rest  # another statement begins on its last line
        return event

    def resume_statement(self, frame):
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
                key = self.frame_key(outer)
                if self.last_statement != (key, first):
                    continued = self.frame_lines.get(key) == first
                    self.statement(outer, path, sal.line, continued)
                return

    def in_clean_up(self, frame):
        # A caller's pc is the return address: the call is the byte before it.
        pc = frame.pc() - (0 if frame.level() == 0 else 1)
        return any(start <= pc < end for start, end in self.clean_up)

    # --- writes ---------------------------------------------------------------

    def write_begins(self, frame):
        """libc's write was called: the bytes it adds to the output file are its."""
        for outer in frames_outward(frame):
            function = outer.function()
            if function is None:
                continue  # the C library's and the C++ library's frames have no debug information
            sal = outer.find_sal()
            if sal.symtab is not None and self.is_own(sal.symtab):
                where = {"function": display_name(function.name), "file": self.source_name(sal.symtab.fullname()),
                         "line": sal.line}
                break
        else:
            where = {"function": None, "file": None, "line": None}
            outer = None
        if outer is not None and self.section is None and not self.main_returned:
            self.note_outside(outer, sal)
        self.pending_write = {"kind": "write", "start": self.offset(), **where}

    def note_outside(self, frame, sal):
        """A write outside any section (main's last line, say): its statement gets a note
        too, once the write is known to have gone to standard output."""
        path = sal.symtab.fullname()
        if path not in self.sources:
            self.sources[path] = statements.Source(self.source_lines[self.source_name(path)])
        self.sources[path].add_function(frame.function().line)
        key = self.frame_key(frame)
        first = self.sources[path].statement(sal.line, frame.function().line)[0]
        if self.last_statement != (key, first):
            self.outside_statement = (key, self.statement_event(frame, key, path, sal.line, False))
            self.last_statement = None

    def end_write(self):
        """Called before every other event: a write that added bytes is an event."""
        pending, self.pending_write = self.pending_write, None
        outside, self.outside_statement = self.outside_statement, None
        if pending is not None:
            at = self.offset()
            if at > pending["start"]:  # not a write to standard error
                if outside is not None:
                    self.last_statement = (outside[0], outside[1]["line"])
                    self.add(outside[1])
                self.add({**pending, "at": at})

    def add_recorded_writes(self):
        """The writes within sections, from the write recorder's log, each put among the
        other events by its offsets: a write that ended at offset N came after every event
        before N and before every event at N or later."""
        offsets = [offset for offset, _, _ in self.section_changes]
        writes = []
        for start, end, frames in read_write_log(self.config["writes"]):
            _, section, stopped = self.section_changes[bisect.bisect_right(offsets, start) - 1]
            if start < self.trace_start or stopped:
                continue  # before main, or between sections, where gdb stopped at the write
            where = self.place_of_write(frames)
            writes.append({"kind": "write", "start": start, **where, "at": end, "section": section})
        merged, taken = [], 0
        for event in self.events:
            while taken < len(writes) and writes[taken]["at"] <= event["at"]:
                merged.append(writes[taken])
                taken += 1
            merged.append(event)
        self.events = merged + writes[taken:]

    def place_of_write(self, frames):
        """Where a recorded write was made: the innermost of its frames in a function of the
        program's own sources, found as gdb finds a caller's (from the byte before its
        return address)."""
        for return_address in frames:
            if return_address not in self.places:
                self.places[return_address] = self.own_place(return_address - 1)
            if self.places[return_address] is not None:
                return self.places[return_address]
        return {"function": None, "file": None, "line": None}

    def own_place(self, pc):
        block = gdb.block_for_pc(pc)
        while block is not None and block.function is None:
            block = block.superblock
        if block is None:
            return None  # the C library's and the C++ library's code have no debug information
        sal = gdb.find_pc_line(pc)
        if sal.symtab is None or not self.is_own(sal.symtab):
            return None
        return {"function": display_name(block.function.name), "file": self.source_name(sal.symtab.fullname()),
                "line": sal.line}

    # --- objects' memory and fields -------------------------------------------

    def storage(self, address):
        """'stack', 'heap' or 'static', from the mapping that holds the address."""
        for start, end, storage in self.mappings:
            if start <= address < end:
                return storage
        self.read_mappings()
        for start, end, storage in self.mappings:
            if start <= address < end:
                return storage
        return "heap"

    def read_mappings(self):
        """The process's mappings: its stack; the data of the program and its libraries,
        with the zeroed part that follows a file's last mapping; and anonymous memory,
        which the allocator hands out."""
        self.mappings = []
        previous_end, previous_file = None, None
        with open(f"/proc/{gdb.selected_inferior().pid}/maps", encoding="utf-8") as maps:
            for entry in maps:
                fields = entry.split(None, 5)
                start, end = (int(part, 16) for part in fields[0].split("-"))
                path = fields[5].strip() if len(fields) > 5 else ""
                if path == "[stack]":
                    storage = "stack"
                elif path.startswith("/"):
                    storage = "static"
                elif path == "" and previous_file and previous_end == start:
                    storage = "static"  # a file's .bss
                else:
                    storage = "heap"
                self.mappings.append((start, end, storage))
                previous_end, previous_file = end, path.startswith("/")

    def class_type(self, class_name):
        if class_name not in self.types:
            self.types[class_name] = gdb.lookup_type(class_name)
        return self.types[class_name]

    def fields(self, address, class_name):
        """Each data member's value as gdb prints it (a char pointer as its text alone). An
        object whose members are all numbers prints as its bytes say: the same bytes, once
        printed, are not printed again."""
        gdb_type = self.class_type(class_name)
        if not self.numbers_only(gdb_type):
            return self.read_fields(address, gdb_type)
        try:
            key = (class_name, bytes(gdb.selected_inferior().read_memory(address, gdb_type.sizeof)))
        except gdb.MemoryError:
            return self.read_fields(address, gdb_type)
        if key not in self.printed:
            self.printed[key] = self.read_fields(address, gdb_type)
        return dict(self.printed[key])

    @staticmethod
    def read_fields(address, gdb_type):
        value = gdb.Value(address).cast(gdb_type.pointer()).dereference()
        result = {}
        for field in gdb_type.fields():
            if field.is_base_class or not hasattr(field, "bitpos") or not field.name:
                continue  # bases' members are traced with the base; statics are no object's
            try:
                result[field.name] = value[field.name].format_string(address=False)
            except gdb.error as error:
                result[field.name] = f"<{error}>"
        return result

    def numbers_only(self, gdb_type):
        """Whether the class has no base and its data members are numbers, characters or
        enumerators (or arrays of them): nothing outside its bytes changes how it prints."""
        if gdb_type.name not in self.number_classes:
            def number(member_type):
                member_type = member_type.strip_typedefs()
                if member_type.code == gdb.TYPE_CODE_ARRAY:
                    return number(member_type.target())
                return member_type.code in NUMBER_CODES

            self.number_classes[gdb_type.name] = all(
                not field.is_base_class and number(field.type)
                for field in gdb_type.fields()
                if hasattr(field, "bitpos")
            )
        return self.number_classes[gdb_type.name]

    # --- names ----------------------------------------------------------------

    def traced_class(self, gdb_type):
        gdb_type = gdb_type.strip_typedefs()
        return gdb_type.code == gdb.TYPE_CODE_STRUCT and gdb_type.name in self.classes

    def label(self, frame, symbol, part=""):
        """The name of a variable, or of a part of it ('[0]', '.first'), as the notes give it."""
        function = display_name(frame.function().name)
        if symbol.is_argument:
            return f"parameter {symbol.name}{part} of {plain_name(function)}"
        if plain_name(function) in self.section_names:
            return symbol.name + part
        return f"{symbol.name}{part} in {function}"

    def add_name(self, uid, name, role):
        described = self.objects[uid]
        if name not in described["names"]:
            described["names"].append(name)
        if described["role"] == "temporary" or (described["role"] == "heap value" and role == "element"):
            described["role"] = role

    def parts(self, value, name, role, levels=3):
        """(name, address, role) of each traced object that a variable's value is or holds,
        its name a suffix to the variable's: itself (''), an array's elements ('[0]'), an
        aggregate's members ('.first'); a
        std::array's elements are its _M_elems (libstdc++) or __elems_ (libc++)."""
        value_type = value.type.strip_typedefs()
        if self.traced_class(value_type):
            yield name, int(value.address), role
        elif levels == 0:
            return
        elif value_type.code == gdb.TYPE_CODE_ARRAY:
            low, high = value_type.range()
            if self.holds_traced(value_type.target()):
                for index in range(low, high + 1):
                    yield from self.parts(value[index], f"{name}[{index}]", "element", levels - 1)
        elif value_type.code == gdb.TYPE_CODE_STRUCT and is_vector(value_type):
            yield from self.vector_elements(value, value_type, name)
        elif value_type.code == gdb.TYPE_CODE_STRUCT and (value_type.name or "").startswith("std::"):
            for field in value_type.fields():
                if field.name in ("_M_elems", "__elems_"):
                    yield from self.parts(value[field.name], name, role, levels)
        elif value_type.code == gdb.TYPE_CODE_STRUCT:
            for field in value_type.fields():
                if not field.is_base_class and hasattr(field, "bitpos") and field.name:
                    yield from self.parts(value[field.name], f"{name}.{field.name}", "member", levels - 1)

    def vector_elements(self, value, value_type, name):
        """A std::vector's elements of a traced class, from its first and past-the-end
        pointers: libstdc++'s _M_impl._M_start and _M_finish, libc++'s __begin_ and __end_."""
        element = value_type.template_argument(0)
        if not self.traced_class(element):
            return
        try:
            first, end = value["_M_impl"]["_M_start"], value["_M_impl"]["_M_finish"]
        except gdb.error:
            first, end = value["__begin_"], value["__end_"]
        first, end, size = int(first), int(end), element.sizeof
        # Before its constructor has run, a vector's pointers are whatever the stack held.
        if not size or end < first or (end - first) % size or (end - first) // size > MOST_ELEMENTS:
            return
        for index in range((end - first) // size):
            yield f"{name}[{index}]", first + index * size, "element"

    def holds_traced(self, gdb_type, levels=2):
        gdb_type = gdb_type.strip_typedefs()
        if self.traced_class(gdb_type):
            return True
        if levels == 0:
            return False
        if gdb_type.code == gdb.TYPE_CODE_ARRAY:
            return self.holds_traced(gdb_type.target(), levels - 1)
        if gdb_type.code == gdb.TYPE_CODE_STRUCT:
            return any(hasattr(field, "bitpos") and self.holds_traced(field.type, levels - 1)
                       for field in gdb_type.fields() if not field.is_base_class)
        return False

    def name_from_frame(self, frame):
        """Names that the frame's variables give to live objects: a variable or a by-value
        parameter at an object's address, a pointer holding a heap value's address."""
        for symbol in frame_symbols(frame):
            try:
                value = symbol.value(frame)
                value_type = value.type.strip_typedefs()
                if value_type.code != gdb.TYPE_CODE_PTR:
                    for part, address, role in self.parts(value, "", self.symbol_role(symbol)):
                        uid = self.live.get(address)
                        if uid is not None:
                            self.add_name(uid, self.label(frame, symbol, part), role)
                elif value_type.code == gdb.TYPE_CODE_PTR and self.traced_class(value_type.target()):
                    # Only a pointer that the last statement set names what it points to:
                    # one left pointing where a deleted object was names nothing.
                    pointer_key = (self.frame_key(frame), symbol.name, symbol.line)
                    held = int(value)
                    changed = self.pointers.get(pointer_key) != held
                    self.pointers[pointer_key] = held
                    uid = self.live.get(held)
                    if changed and uid is not None and self.objects[uid]["storage"] == "heap":
                        self.add_name(uid, "heap value of " + self.label(frame, symbol), "heap value")
            except gdb.error:
                continue  # optimised out or not readable here
        self.name_unnamed_parameter(frame)

    @staticmethod
    def symbol_role(symbol):
        return "parameter" if symbol.is_argument else "variable"

    def name_unnamed_parameter(self, frame):
        """A by-value first parameter without a name has no symbol. On x86-64 its address
        comes in rdi, which the -O0 prologue leaves as it was: that names the object."""
        function = frame.function()
        if frame.architecture().name() != "i386:x86-64" or frame.level() != 0:
            return
        parameters = function.type.fields()
        named = [symbol for symbol in frame_symbols(frame) if symbol.is_argument]
        if not parameters or len(named) == len(parameters) or not self.traced_class(parameters[0].type):
            return
        uid = self.live.get(int(frame.read_register("rdi")))
        if uid is not None and not self.objects[uid]["names"]:
            self.add_name(uid, f"unnamed parameter of {plain_name(function.name)}", "parameter")

    def name_at_birth(self, frame, address):
        """The variable being built, searched outward: a returned value built in place
        (r4 = -r2) is the caller's variable."""
        for outer in frames_outward(frame.older()):
            sal = outer.find_sal()
            if sal.symtab is None or not self.is_own(sal.symtab):
                continue  # a library's variable (std::swap's __tmp) is not what the program calls it
            for symbol in frame_symbols(outer):
                try:
                    value = symbol.value(outer)
                    if value.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                        continue
                    for part, part_address, role in self.parts(value, "", self.symbol_role(symbol)):
                        if part_address == address:
                            return self.label(outer, symbol, part), role
                except gdb.error:
                    continue
        return None

    # --- objects ----------------------------------------------------------------

    def reference_parameter(self, frame):
        """(uid or None, 'copy' or 'move') of a member's parameter that refers to its class,
        or None when it has no such parameter."""
        for symbol in frame_symbols(frame):
            if symbol.is_argument and symbol.type.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                if self.traced_class(symbol.type.target()):
                    how = "move" if symbol.type.code == gdb.TYPE_CODE_RVALUE_REF else "copy"
                    return self.live.get(int(symbol.value(frame).address)), how
        return None

    def constructed(self, frame, class_name):
        address = int(frame.read_var("this"))
        if address in self.under_way:
            return  # a constructor variant calling another: one construction
        self.resume_statement(frame.older())
        source = self.reference_parameter(frame)
        parameters = [symbol for symbol in frame_symbols(frame) if symbol.is_argument and symbol.name != "this"]
        if source is not None:
            constructor = source[1]
        else:
            constructor = "default" if not parameters else "other"
        uid = len(self.objects) + 1
        storage = self.storage(address)
        self.class_names[uid] = class_name
        number = self.numbers.get(self.section, 0) + 1
        self.numbers[self.section] = number
        self.objects[uid] = {
            "class": class_name.replace(ANONYMOUS, ""),
            "section": self.section,
            "number": number,
            "names": [],
            "role": {"heap": "heap value", "static": "static"}.get(storage, "temporary"),
            "storage": storage,
            "copy_of": source[0] if source is not None and source[1] == "copy" else None,
            "moved_from": source[0] if source is not None and source[1] == "move" else None,
        }
        named = self.name_at_birth(frame, address)
        if named is not None:
            self.add_name(uid, *named)
        self.under_way.add(address)
        start = self.offset()
        signature = frame.function().name.replace(ANONYMOUS, "")

        def finished():
            self.end_write()
            self.under_way.discard(address)
            self.live[address] = uid
            self.add(
                {
                    "kind": "born",
                    "at": self.offset(),
                    "object": uid,
                    "start": start,
                    "constructor": constructor,
                    "signature": signature,
                    "fields": self.fields(address, class_name),
                }
            )

        self.returns.when_returned(frame, finished)

    def destroyed(self, frame, class_name):
        address = int(frame.read_var("this"))
        if address in self.under_way or address not in self.live:
            return
        self.resume_statement(frame.older())
        uid = self.live.pop(address)
        self.under_way.add(address)
        start = self.offset()
        fields = self.fields(address, class_name)
        if self.main_returned:
            where = "exit"
        else:
            where = "section" if self.section == self.objects[uid]["section"] else "other section"

        def finished():
            self.end_write()
            self.under_way.discard(address)
            self.add({"kind": "dies", "at": self.offset(), "object": uid, "start": start, "fields": fields,
                      "where": where})

        self.returns.when_returned(frame, finished)

    def assigned(self, frame, class_name):
        address = int(frame.read_var("this"))
        uid = self.live.get(address)
        if uid is None:
            return
        self.resume_statement(frame.older())
        source = self.reference_parameter(frame)
        start = self.offset()

        def finished():
            self.end_write()
            self.add(
                {
                    "kind": "assigned",
                    "at": self.offset(),
                    "object": uid,
                    "source": None if source is None else source[0],
                    "how": "copy" if source is None else source[1],
                    "start": start,
                    "fields": self.fields(address, class_name),
                }
            )

        self.returns.when_returned(frame, finished)

    # --- the run -----------------------------------------------------------------

    def own_classes(self):
        """The classes and structs defined in the program's own sources, by gdb's names."""
        found = []
        own = False
        listing = gdb.execute("info types -q .", to_string=True)
        for entry in listing.split("\n"):
            if entry.startswith("File "):
                path = entry[len("File ") : -1]
                own = not path.startswith(SYSTEM_DIRECTORIES) and os.path.exists(path)
            elif own and re.match(r"^\d+:\s", entry) and entry.endswith(";"):
                name = entry.split(":", 1)[1].strip()[:-1]
                # clang lists there the library's classes that the file uses, std::string for one.
                if not name.startswith(("typedef ", "using ", "enum ", "std::", "__gnu_cxx::", "__cxxabiv1::")):
                    found.append(name)
        return found

    @staticmethod
    def declares_special_member(class_name):
        """Whether the class declares a constructor or a destructor; gdb's ptype leaves out
        the ones the compiler made (artificial)."""
        try:
            if gdb.lookup_type(class_name).strip_typedefs().code != gdb.TYPE_CODE_STRUCT:
                return False  # an enumeration or a union
        except gdb.error:
            return False
        short = member_name(class_name)
        # Quoted, a one-letter name would be a character; unquoted, gdb cannot parse an
        # anonymous namespace.
        spelled = f"'{class_name}'" if "(" in class_name else f"struct {class_name}"
        described = gdb.execute(f"ptype {spelled}", to_string=True)
        return re.search(rf"(^|[\s~]){re.escape(short)}\(", described, re.MULTILINE) is not None

    def choose_classes(self, wanted):
        """The classes to trace: those named (by their name with or without namespaces), or
        every class of the program's own sources that declares a constructor or a destructor."""
        own = self.own_classes()
        if not wanted:
            return {name for name in own if self.declares_special_member(name)}
        chosen = set()
        for name in wanted:
            # A class template's name stands for each of its instances (Holder: Holder<int>).
            matching = [
                own_name
                for own_name in own
                for spelled in {own_name, own_name.split("<")[0]}
                if spelled == name or spelled.endswith("::" + name)
            ]
            if not matching:
                raise TraceError(f"no class {name} in the program's own sources")
            chosen.update(matching)
        return chosen

    @staticmethod
    def optimised(sal):
        """Whether the function at sal was compiled with optimisation. gcc records its options
        in the producer string, and clang does with -grecord-command-line (as the annotate
        presets build); without them, an x86-64 function built at -O0 begins by setting up
        its frame pointer, which clang's optimiser leaves out."""
        producer = sal.symtab.producer or ""
        if OPTIMISED.search(producer):
            return True
        if " -" in producer:
            return False  # options recorded, none of them optimising
        architecture = gdb.selected_inferior().architecture()
        if architecture.name() != "i386:x86-64":
            return False
        block = gdb.block_for_pc(sal.pc)
        while block.function is None:
            block = block.superblock
        first = [instruction["asm"].split() for instruction in architecture.disassemble(block.start, count=3)]
        first = [words for words in first if words[0] != "endbr64"]  # a CET build's landing mark
        return first[:2] != [["push", "%rbp"], ["mov", "%rsp,%rbp"]]

    @staticmethod
    def choose_sections(listed):
        """The names --list gave, when each is a function of the program with its lines;
        else main alone: a program without the demonstrations' --list is one section."""

        def has_lines(name):
            try:
                return all(sal.symtab is not None for sal in gdb.decode_line(name)[1])
            except gdb.error:
                return False

        if listed and all(has_lines(name) for name in listed):
            return listed
        return ["main"]

    def set_breakpoints(self):
        symtabs = {}
        for name in self.section_names:
            try:
                sals = gdb.decode_line(name)[1]
            except gdb.error as error:
                raise TraceError(f"no function {name}: {DEBUG_BUILD}") from error
            # The program's own function of that name, not a library's (std::unique_ptr's release).
            sals = [
                sal
                for sal in sals
                if sal.symtab is not None and not sal.symtab.fullname().startswith(SYSTEM_DIRECTORIES)
            ]
            if not sals:
                raise TraceError(f"{name} has no line table: {DEBUG_BUILD}")
            for sal in sals:
                if self.optimised(sal):
                    raise TraceError(f"{sal.symtab.filename} is optimised: {DEBUG_BUILD}")
                symtabs[sal.symtab.fullname()] = sal.symtab
            if name != "main":  # main's section begins where the trace does
                block = gdb.block_for_pc(sals[0].pc)
                while block.function is None:
                    block = block.superblock
                CallbackBreakpoint(self, f"*{block.start}", lambda: self.section_begins(gdb.newest_frame()))
        for class_name in sorted(self.classes):
            short = member_name(class_name)
            for spec, handler in (
                (f"{class_name}::{short}", self.constructed),
                (f"{class_name}::~{short}", self.destroyed),
                (f"{class_name}::operator=", self.assigned),
            ):
                try:
                    CallbackBreakpoint(self, spec, lambda h=handler, c=class_name: h(gdb.newest_frame(), c))
                except gdb.error:
                    continue  # no such member
        for path in sorted(symtabs):
            self.set_statement_breakpoints(path, symtabs[path])
        self.write_breakpoint = CallbackBreakpoint(self, "write", lambda: self.write_begins(gdb.newest_frame()))
        for spec, unwinding in (("__cxa_throw", True), ("__cxa_rethrow", True), ("__cxa_begin_catch", False)):
            try:
                CallbackBreakpoint(self, spec, lambda unwinding=unwinding: setattr(self, "unwinding", unwinding))
            except gdb.error:
                continue  # a program that never throws

    def set_statement_breakpoints(self, path, symtab):
        """A breakpoint where each statement's code begins: at the start of every run of
        line-table rows of one line, except the function's own first line (its prologue),
        in every function of the file but the ones the compiler wrote (a class's implicit
        members, whose lines are the class's)."""
        lines = self.source_lines[self.source_name(path)]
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
                block = gdb.block_for_pc(pc)
                while block is not None and block.function is None:
                    block = block.superblock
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
            self.add_statement_breakpoint(f"*{pc}", path, line)
        # A function whose body begins on its own line: its first statement comes after
        # the prologue (gdb skips a prologue when a breakpoint names the function's line).
        for line in sorted(function_lines):
            if not source.begins_on(line, line):
                continue
            breakpoint = self.add_statement_breakpoint(f"{path}:{line}", path, line)
            if any(location.source is None or location.source[1] != line for location in breakpoint.locations):
                breakpoint.delete()

    def skipped(self, source, function):
        """A member of a traced class, whose work the notes of births, deaths and assignments
        tell, or a member the compiler wrote."""
        owner = function.name.replace(ANONYMOUS, "").split("(")[0].rsplit("::", 1)[0]
        traced = {name.replace(ANONYMOUS, "") for name in self.classes}
        return owner in traced or self.written_by_compiler(source, function)

    @staticmethod
    def written_by_compiler(source, function):
        """An implicit member: its line is the class's, where its name is not followed by '('."""
        short = plain_name(function.name).lstrip("~")
        text = source.code[function.line - 1] if 0 < function.line <= len(source.code) else ""
        return "::" in function.name and re.search(rf"\b{re.escape(short)}\s*\(", text) is None and \
            "operator" not in function.name

    def add_statement_breakpoint(self, spec, path, line):
        return CallbackBreakpoint(self, spec, lambda: self.statement(gdb.newest_frame(), path, line))

    def run(self):
        gdb.execute("set pagination off")
        gdb.execute("set confirm off")
        gdb.execute("set debuginfod enabled off")
        # The system libraries' separate debug information (libc6-dbg) would only be read
        # to be passed over: no frame of theirs is the program's. Without it the libraries
        # load and unwind several times faster.
        gdb.execute("set debug-file-directory")
        gdb.execute("set print thread-events off")
        # The "shell" is native/launcher.c, which starts the program with its arguments untouched.
        gdb.execute("set startup-with-shell on")
        # Before the run, gdb knows only the program's own types: a quick look for its classes.
        self.classes = self.choose_classes(self.config["classes"])
        self.section_names = self.choose_sections(self.config["sections"])
        gdb.Breakpoint("*main", temporary=True, internal=True)
        gdb.execute("run", to_string=True)
        # Each write then goes straight to the file (2 is _IONBF).
        gdb.parse_and_eval("((int (*)(void *, char *, int, unsigned long)) setvbuf)(*(void **) &stdout, 0, 2, 0)")
        self.set_breakpoints()
        self.trace_start = self.offset()
        main = gdb.newest_frame()
        if "main" in self.section_names:
            self.section_begins(main)
        # main returns into exit(), which runs the static objects' destructors.
        CallbackBreakpoint(self, "exit", self.main_ends)
        gdb.execute("continue", to_string=True)
        inferior = gdb.selected_inferior()
        if self.failure is not None:
            gdb.execute("kill", to_string=True)
            return {"error": "a callback failed while tracing the program", "traceback": self.failure}
        self.end_write()
        self.add_recorded_writes()
        result = {"sources": self.source_lines, "objects": self.objects, "events": self.events}
        if inferior.pid != 0:  # stopped by a signal, an assertion's abort for one
            result["status"] = {"signal": int(gdb.parse_and_eval("$_siginfo.si_signo"))}
            gdb.execute("kill", to_string=True)
        else:
            result["status"] = {"exit_code": int(gdb.parse_and_eval("$_exitcode"))}
        return result


class CallbackBreakpoint(gdb.Breakpoint):
    """A breakpoint that calls back and lets the program go on; a failing callback stops it."""

    def __init__(self, tracer, spec, callback):
        super().__init__(spec, internal=True)
        self.tracer = tracer
        self.callback = callback

    def stop(self):
        if self.tracer.failure is not None:
            return True
        try:
            self.tracer.depths.clear()  # the program ran since the last stop
            self.tracer.end_write()
            self.callback()
        except Exception:  # pylint: disable=broad-except  (any failure is the tool's)
            self.tracer.failure = traceback.format_exc()
            return True
        return False


def trace(config_path):
    with open(config_path, encoding="utf-8") as config_file:
        config = json.load(config_file)
    try:
        result = Tracer(config).run()
    except TraceError as error:
        result = {"error": str(error)}
    except Exception:  # pylint: disable=broad-except
        result = {"error": "the tracer failed", "traceback": traceback.format_exc()}
    with open(config["events"], "w", encoding="utf-8") as out:
        json.dump(result, out, separators=(",", ":"))
