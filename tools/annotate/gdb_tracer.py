"""The part of annotate-run that runs inside gdb.

Loaded with gdb's -x, then `trace(CONFIG_PATH)` runs the program once and
writes what it saw as JSON: each statement of the checks that ran, each
construction and destruction of a traced class, each with the number of bytes
the program had written to standard output at that moment. Nothing here
changes what the program writes: standard output is only made unbuffered, so
that the size of the output file is always the number of bytes written.

Every breakpoint returns False from stop(): the program never halts, gdb only
calls back, which keeps a whole run within a second or two.
"""

import json
import os
import re
import shlex

import gdb  # pylint: disable=import-error

ANONYMOUS = "(anonymous namespace)::"
# gcc records its options; a statement-by-statement account needs none of these.
OPTIMISED = re.compile(r"(^| )-O([1-3sgz]|fast)( |$)")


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


def strip_comment(text):
    """The statement without a trailing // comment (a // inside a string literal stays)."""
    in_string = None
    index = 0
    while index < len(text):
        char = text[index]
        if in_string:
            if char == "\\":
                index += 1
            elif char == in_string:
                in_string = None
        elif char in "\"'":
            in_string = char
        elif text.startswith("//", index):
            return text[:index].rstrip()
        index += 1
    return text.rstrip()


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


class Tracer:
    def __init__(self, config):
        self.config = config
        self.output_path = config["output"]
        self.checks = set(config["checks"])
        self.classes = set(config["classes"])
        self.events = []
        self.objects = {}  # uid -> description
        self.live = {}  # address -> uid
        self.under_way = set()  # addresses whose constructor or destructor is running
        self.last_statement = None  # (frame key, line) of the last statement note
        self.frame_lines = {}  # frame key -> line of its last statement note
        self.source_lines = {}  # file -> its lines
        self.current_check = None
        self.statement_files = set()
        self.pending_returns = []  # ReturnBreakpoints not yet reached

    # The position in the transcript: every byte the program wrote is in the file.
    def offset(self):
        return os.path.getsize(self.output_path)

    def check_of(self, frame):
        """The outermost running check, or None between checks."""
        found = None
        for outer in frames_outward(frame):
            function = outer.function()
            if function is not None and plain_name(function.name) in self.checks:
                found = plain_name(function.name)
        return found

    def record(self, event, frame):
        check = self.check_of(frame)
        if check != self.current_check:
            self.current_check = check
            if check is not None:
                self.events.append({"type": "check", "name": check, "at": event.get("start", event["at"])})
        event["check"] = check
        self.events.append(event)

    # --- statements -------------------------------------------------------

    def frame_key(self, frame):
        """A frame told apart by its function and its depth below main, stable across stops."""
        depth = sum(1 for _ in frames_outward(frame))
        return (frame.function().name, depth)

    def statement_text(self, path, line, one_liner):
        if path not in self.source_lines:
            with open(path, encoding="utf-8") as source:
                self.source_lines[path] = source.read().split("\n")
        text = strip_comment(self.source_lines[path][line - 1].strip())
        if one_liner:  # a function on one line: its body is the statement
            text = text[text.index("{") + 1 : text.rindex("}")].strip()
        return text

    def statement(self, frame, path, line, one_liner, continued=False):
        key = self.frame_key(frame)
        # A call that returns to where the next statement begins: gdb may report the
        # statement's breakpoint first, but the call's end came before it.
        for pending in list(self.pending_returns):
            if pending.return_pc == frame.pc() and pending.caller_key == key:
                pending.reached()
        if self.check_of(frame) is None:
            return  # main or the run order itself, not a check
        self.last_statement = (key, line)
        depth = key[1]
        for other in [k for k in self.frame_lines if k[1] >= depth]:
            del self.frame_lines[other]  # frames that returned
        self.frame_lines[key] = line
        self.record(
            {
                "type": "statement",
                "at": self.offset(),
                "file": os.path.basename(path),
                "line": line,
                "text": self.statement_text(path, line, one_liner),
                "continued": continued,
            },
            frame,
        )
        self.name_from_frame(frame)

    def resume_statement(self, frame):
        """Before an object's event: if the statement running it is not the last one noted
        (a call returned into it, or no breakpoint marks its line), note it again."""
        for outer in frames_outward(frame):
            sal = outer.find_sal()
            if sal.symtab is not None and sal.symtab.fullname() in self.statement_files:
                key = self.frame_key(outer)
                if self.last_statement != (key, sal.line):
                    continued = self.frame_lines.get(key) == sal.line
                    self.statement(outer, sal.symtab.fullname(), sal.line, False, continued)
                return

    # --- names ----------------------------------------------------------------

    def traced_class(self, gdb_type):
        gdb_type = gdb_type.strip_typedefs()
        return gdb_type.code == gdb.TYPE_CODE_STRUCT and gdb_type.name in self.classes

    def label(self, frame, symbol):
        function = display_name(frame.function().name)
        if symbol.is_argument:
            return f"parameter {symbol.name} of {plain_name(function)}"
        if plain_name(function) in self.checks:
            return symbol.name
        return f"{symbol.name} in {function}"

    def add_name(self, uid, name):
        names = self.objects[uid]["names"]
        if name not in names:
            names.append(name)

    def name_from_frame(self, frame):
        """Names that the frame's variables give to live objects: a variable or a by-value
        parameter at an object's address, a pointer holding a heap value's address."""
        for symbol in frame_symbols(frame):
            try:
                value = symbol.value(frame)
                value_type = value.type.strip_typedefs()
                if self.traced_class(value_type):
                    uid = self.live.get(int(value.address))
                    if uid is not None:
                        self.add_name(uid, self.label(frame, symbol))
                elif value_type.code == gdb.TYPE_CODE_PTR and self.traced_class(value_type.target()):
                    uid = self.live.get(int(value))
                    if uid is not None and self.objects[uid]["heap"]:
                        self.add_name(uid, "heap value of " + self.label(frame, symbol))
            except gdb.error:
                continue  # optimised out or not readable here
        self.name_unnamed_parameter(frame)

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
            self.add_name(uid, f"unnamed parameter of {plain_name(function.name)}")

    def name_at_birth(self, frame, address):
        """The variable being built, searched outward: a returned value built in place
        (r4 = -r2) is the caller's variable."""
        for outer in frames_outward(frame.older()):
            for symbol in frame_symbols(outer):
                try:
                    value = symbol.value(outer)
                    if self.traced_class(value.type) and int(value.address) == address:
                        return self.label(outer, symbol)
                except gdb.error:
                    continue
        return None

    # --- objects ----------------------------------------------------------------

    def constructed(self, frame):
        address = int(frame.read_var("this"))
        if address in self.under_way:
            return  # a constructor variant calling another: one construction
        self.resume_statement(frame.older())
        copy_of = None
        for symbol in frame_symbols(frame):
            if symbol.is_argument and symbol.type.code == gdb.TYPE_CODE_REF:
                if self.traced_class(symbol.type.target()):
                    copy_of = self.live.get(int(symbol.value(frame).address))
        uid = len(self.objects) + 1
        stack_pointer = int(frame.read_register("sp"))
        self.objects[uid] = {
            "copy_of": copy_of,
            # The stack grows down: the object of a running constructor is above its
            # stack pointer when it lives in a caller's frame, below it on the heap.
            "heap": address < stack_pointer,
            "names": [],
        }
        name = self.name_at_birth(frame, address)
        if name is not None:
            self.add_name(uid, name)
        self.under_way.add(address)
        start = self.offset()

        def finished():
            self.under_way.discard(address)
            self.live[address] = uid
            self.record({"type": "born", "uid": uid, "start": start, "at": self.offset()}, gdb.newest_frame())

        self.pending_returns.append(ReturnBreakpoint(self, frame, finished))

    def destroyed(self, frame):
        address = int(frame.read_var("this"))
        if address in self.under_way or address not in self.live:
            return
        self.resume_statement(frame.older())
        uid = self.live.pop(address)
        self.under_way.add(address)
        start = self.offset()

        def finished():
            self.under_way.discard(address)
            self.record({"type": "dies", "uid": uid, "start": start, "at": self.offset()}, gdb.newest_frame())

        self.pending_returns.append(ReturnBreakpoint(self, frame, finished))

    # --- the run -----------------------------------------------------------------

    def set_breakpoints(self):
        symtabs = {}
        for check in sorted(self.checks):
            try:
                sals = gdb.decode_line(check)[1]
            except gdb.error as error:
                raise TraceError(f"no function {check}: annotate-run needs a Debug build (-O0 -g)") from error
            for sal in sals:
                if sal.symtab is None:
                    raise TraceError(f"{check} has no line table: annotate-run needs a Debug build (-O0 -g)")
                if OPTIMISED.search(sal.symtab.producer or ""):
                    raise TraceError(f"{sal.symtab.filename} is optimised: annotate-run needs a Debug build (-O0 -g)")
                symtabs[sal.symtab.fullname()] = sal.symtab
        self.statement_files = set(symtabs)
        for path in sorted(symtabs):
            self.set_statement_breakpoints(path, symtabs[path])
        for class_name in sorted(self.classes):
            try:
                gdb.lookup_type(class_name)
            except gdb.error:
                continue  # not in this program
            for spec, handler in ((f"{class_name}::{class_name}", self.constructed),
                                  (f"{class_name}::~{class_name}", self.destroyed)):
                CallbackBreakpoint(spec, lambda handler=handler: handler(gdb.newest_frame()))

    def set_statement_breakpoints(self, path, symtab):
        """A breakpoint where each statement's code begins: at the start of every run of
        line-table rows of one line, except the function's own first line (its prologue)."""
        rows = {}
        for row in symtab.linetable():
            rows[row.pc] = row.line  # of rows at one pc, the last one holds
        previous = None
        functions = {}
        for pc in sorted(rows):
            line = rows[pc]
            if line != previous and line != 0:
                block = gdb.block_for_pc(pc)
                while block is not None and block.function is None:
                    block = block.superblock
                if block is not None and block.start != pc:
                    self.add_statement_breakpoint(f"*{pc}", path, line, False)
                if block is not None:
                    functions[block.function.name] = block.function.line
            previous = line
        # A function on one line: the statement is its body, after the prologue
        # (gdb skips a prologue when a breakpoint names the function's line).
        for line in sorted(set(functions.values())):
            breakpoint = self.add_statement_breakpoint(f"{path}:{line}", path, line, True)
            if any(location.source is None or location.source[1] != line for location in breakpoint.locations):
                breakpoint.delete()

    def add_statement_breakpoint(self, spec, path, line, one_liner):
        return CallbackBreakpoint(spec, lambda: self.statement(gdb.newest_frame(), path, line, one_liner))

    def run(self):
        gdb.execute("set pagination off")
        gdb.execute("set confirm off")
        gdb.execute("set debuginfod enabled off")
        gdb.execute("set print thread-events off")
        gdb.execute("set startup-with-shell on")
        arguments = " ".join(shlex.quote(argument) for argument in self.config["arguments"])
        gdb.Breakpoint("main", temporary=True, internal=True)
        redirect = f"> {shlex.quote(self.output_path)} 2> {shlex.quote(self.config['errors'])}"
        gdb.execute(f"run {arguments} {redirect}", to_string=True)
        # Each write then goes straight to the file (2 is _IONBF).
        gdb.parse_and_eval("((int (*)(void *, char *, int, unsigned long)) setvbuf)(*(void **) &stdout, 0, 2, 0)")
        self.set_breakpoints()
        gdb.execute("continue", to_string=True)
        result = {"events": self.events, "objects": self.objects}
        inferior = gdb.selected_inferior()
        if inferior.pid != 0:  # stopped by a signal, an assertion's abort for one
            result["signal"] = int(gdb.parse_and_eval("$_siginfo.si_signo"))
            gdb.execute("kill", to_string=True)
        else:
            result["exit_code"] = int(gdb.parse_and_eval("$_exitcode"))
        with open(self.config["events"], "w", encoding="utf-8") as out:
            json.dump(result, out)


class CallbackBreakpoint(gdb.Breakpoint):
    def __init__(self, spec, callback):
        super().__init__(spec, internal=True)
        self.callback = callback

    def stop(self):
        self.callback()
        return False


class ReturnBreakpoint(gdb.FinishBreakpoint):
    """Calls back once when the frame returns, with the program's output of that call written."""

    def __init__(self, tracer, frame, callback):
        super().__init__(frame, internal=True)
        self.tracer = tracer
        self.callback = callback
        self.return_pc = frame.older().pc()
        self.caller_key = tracer.frame_key(frame.older())

    def reached(self):
        if self in self.tracer.pending_returns:
            self.tracer.pending_returns.remove(self)
            self.callback()

    def stop(self):
        self.reached()
        return False

    def out_of_scope(self):
        self.reached()


def trace(config_path):
    with open(config_path, encoding="utf-8") as config_file:
        config = json.load(config_file)
    try:
        Tracer(config).run()
    except TraceError as error:
        with open(config["events"], "w", encoding="utf-8") as out:
            json.dump({"error": str(error)}, out)

