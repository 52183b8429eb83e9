"""Sections: the runs of the functions a program's account is cut into (a check, a
demonstration, or main), which one is running, and where in the output each began."""

import difflib

import gdb  # pylint: disable=import-error

import program
from walks import (ANONYMOUS, DEBUG_BUILD, OPTIMISED_BUILD, SYSTEM_DIRECTORIES, TraceError, block_at, display_name,
                   is_library_function, plain_name)


# The demonstrations' tables of their checks (rational-demo's `checks`, friend-demo's
# `demonstrations`): arrays of records that pair a name with the function of that name.
TABLES = ("checks", "demonstrations")


def choose_sections(asked):
    """The functions whose runs are the sections: those the user asked for, else the
    functions of a demonstration's table, else main alone. Called once the run is in main:
    a table is read from the program's memory, never by running it."""
    if asked:
        return list(asked)
    for table in TABLES:
        names = table_names(table)
        if names:
            return names
    return ["main"]


def table_names(symbol_name):
    """The names of a table of (name, function) records, in its order, when every record's
    name is its function's; else None."""
    symbol = (
        gdb.lookup_global_symbol(symbol_name)
        or gdb.lookup_static_symbol(symbol_name)
        or gdb.lookup_static_symbol(ANONYMOUS + symbol_name)
    )
    if symbol is None or not symbol.is_variable:
        return None
    try:
        table = symbol.value()
        table_type = table.type.strip_typedefs()
        if table_type.code == gdb.TYPE_CODE_STRUCT:  # std::array: its elements are its first member
            table = table[table_type.fields()[0].name]
            table_type = table.type.strip_typedefs()
        if table_type.code != gdb.TYPE_CODE_ARRAY:
            return None
        low, high = table_type.range()
        names = []
        for index in range(low, high + 1):
            record = table[index]
            name = record["name"].string()
            functions = [
                block_at(int(record[field.name]))
                for field in record.type.strip_typedefs().fields()
                if field.type.strip_typedefs().code == gdb.TYPE_CODE_PTR
                and field.type.strip_typedefs().target().code == gdb.TYPE_CODE_FUNC
            ]
            if not any(block is not None and plain_name(block.function.name) == name for block in functions):
                return None
            names.append(name)
        return names or None
    except (gdb.error, gdb.MemoryError, UnicodeDecodeError):
        return None


def own_lines(name):
    """The line-table entries of the program's own function of that name, not a library's
    (std::unique_ptr's release)."""
    try:
        sals = gdb.decode_line(name)[1]
    except gdb.error as error:
        raise TraceError(no_such_function(name)) from error
    own = [sal for sal in sals if sal.symtab is not None and not sal.symtab.fullname().startswith(SYSTEM_DIRECTORIES)]
    if own:
        return own
    # An optimiser may begin the program's function with a library call inlined into it, so
    # that its first line is a header's.
    for sal in sals:
        block = block_at(sal.pc) if sal.symtab is not None else None
        symtab = block.function.symtab if block is not None else None
        if symtab is not None and not symtab.fullname().startswith(SYSTEM_DIRECTORIES) and program.optimised(sal):
            raise TraceError(f"{symtab.filename} is optimised: {OPTIMISED_BUILD}")
    # In the program's file but without a line table: compiled without -g.
    if any(sal.symtab is None and gdb.solib_name(sal.pc) is None for sal in sals):
        raise TraceError(f"{name} has no line table: {DEBUG_BUILD}")
    raise TraceError(no_such_function(name))  # only the libraries' functions have that name


def no_such_function(name):
    """The message for a --section that names no function of the program's own, with the
    names near it: looked for only then, as the listing takes a while."""
    near = difflib.get_close_matches(name, program.own_function_names(), n=3)
    said = f"--section {name}: the program has no function {name}"
    return said + (f"; did you mean {' or '.join(near)}?" if near else "")


class Sections:
    def __init__(self, tracer):
        self.tracer = tracer
        self.names = []  # the functions whose runs are the sections, known once the run is in main
        self.begun = []  # name of each section that began
        self.main_returned = False  # exit() was called: main returned, or the program ends
        self.exit_from = None  # the program's function that called exit(), if main did not return
        # (offset, the section from then on, whether gdb stops at the writes from then on)
        self.changes = [(0, None, True)]

    @property
    def current(self):
        return self.tracer.document.section

    def set_breakpoints(self, sals_by_name):
        """A breakpoint at the start of each section's function but main, whose section
        begins where the trace does."""
        for name, sals in sals_by_name.items():
            if name != "main":
                start = block_at(sals[0].pc).start
                self.tracer.stops.breakpoint(f"*{start}", lambda: self.begins(gdb.newest_frame()))

    def watch_exit(self):
        # main returns into exit(), which runs the static objects' destructors.
        self.tracer.stops.library_breakpoint("exit", lambda: self.main_ends(gdb.newest_frame()))

    def begins(self, frame):
        """A section's function was entered; a new section unless another one runs."""
        self.tracer.statements.arm(frame.function().name, alone=self.current is None)
        if self.current is not None:
            return
        document = self.tracer.document
        name = plain_name(frame.function().name)
        self.enter(len(self.begun))
        self.begun.append(name)
        document.add({"kind": "section", "at": document.offset(), "name": name, "run": self.begun.count(name)})
        cache = self.tracer.stops.cache
        cache.anchor = (frame, cache.depth(frame))
        if name != "main":  # main's section ends with exit(), which main returns into
            self.tracer.returns.when_returned(frame, lambda: self.enter(None))
            for outer in cache.outward(frame.older()):
                if outer.function() is not None:
                    self.tracer.statements.retire(outer.function().name)

    def main_ends(self, frame):
        """exit() was called: by the C library once main returned, or by the program."""
        self.main_returned = True
        self.exit_from = None
        for outer in self.tracer.stops.cache.outward(frame):
            symtab = outer.find_sal().symtab
            if (outer.function() is not None and symtab is not None and self.tracer.document.is_own(symtab)
                    and not is_library_function(outer.function().name)):
                self.exit_from = display_name(outer.function().name)
                break
        self.enter(None)

    def enter(self, section):
        """The running section changes (None: between sections). The write recorder tells
        each write within a section; gdb stops at the writes between sections, whose
        statements are noted only then (see writes.Writes.note_outside)."""
        self.tracer.document.section = section
        if section is None:
            self.tracer.stops.cache.anchor = None
        stopped = section is None and not self.main_returned
        self.changes.append((self.tracer.document.offset(), section, stopped))
        self.tracer.writes.stop_at_writes(stopped)
