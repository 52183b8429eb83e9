"""Sections: the runs of the functions a program's account is cut into (a check, a
demonstration, or main), which one is running, and where in the output each began."""

import gdb  # pylint: disable=import-error

from walks import DEBUG_BUILD, SYSTEM_DIRECTORIES, TraceError, block_at, plain_name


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


def own_lines(name):
    """The line-table entries of the program's own function of that name, not a library's
    (std::unique_ptr's release)."""
    try:
        sals = gdb.decode_line(name)[1]
    except gdb.error as error:
        raise TraceError(f"no function {name}: {DEBUG_BUILD}") from error
    sals = [sal for sal in sals if sal.symtab is not None and not sal.symtab.fullname().startswith(SYSTEM_DIRECTORIES)]
    if not sals:
        raise TraceError(f"{name} has no line table: {DEBUG_BUILD}")
    return sals


class Sections:
    def __init__(self, tracer, names):
        self.tracer = tracer
        self.names = names  # the functions whose runs are the sections
        self.begun = []  # name of each section that began
        self.main_returned = False  # exit() was called: main returned, or the program ends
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
        self.tracer.stops.breakpoint("exit", self.main_ends)

    def begins(self, frame):
        """A section's function was entered; a new section unless another one runs."""
        if self.current is not None:
            return
        document = self.tracer.document
        name = plain_name(frame.function().name)
        self.enter(len(self.begun))
        self.begun.append(name)
        document.add({"kind": "section", "at": document.offset(), "name": name, "run": self.begun.count(name)})
        if name != "main":  # main's section ends with exit(), which main returns into
            self.tracer.returns.when_returned(frame, lambda: self.enter(None))

    def main_ends(self):
        self.main_returned = True
        self.enter(None)

    def enter(self, section):
        """The running section changes (None: between sections). The write recorder tells
        each write within a section; gdb stops at the writes between sections, whose
        statements are noted only then (see writes.Writes.note_outside)."""
        self.tracer.document.section = section
        stopped = section is None and not self.main_returned
        self.changes.append((self.tracer.document.offset(), section, stopped))
        self.tracer.writes.stop_at_writes(stopped)
