"""The part of annotate-run that runs inside gdb.

Loaded with gdb's -x, then `trace(CONFIG_PATH)` runs the program once and
writes what it saw as the JSON document that events.md describes: each
section (a run of a check), each statement of the sections' source files,
each construction, destruction and assignment of a traced class, and each
write to standard output, with the number of bytes the program had written at
that moment. Nothing here changes what the program writes: standard output is
only made unbuffered, so that the size of the output file is always the
number of bytes written.

Each concern is a module of its own, which owns its state: stops (breakpoints,
returns, the per-stop cache), sections, statement_notes (with statements, the
finder, and statement_columns, which places the statements of a line that holds
several by the columns that ../line_columns.py reads from the DWARF line table),
writes, memory (storage and fields), naming, pointees, lifetimes, threads (the statements
that start them), and document (what is written). They reach each other through the Tracer that holds them.
"""

import json
import os
import sys
import traceback

import gdb  # pylint: disable=import-error

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# line_columns.py, which the host side may read too, is in the folder above.
sys.path.insert(1, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# pylint: disable=wrong-import-position  (found through the path above)
import program  # noqa: E402
from callpath import CallPath  # noqa: E402
from calls import Calls  # noqa: E402
from document import Document  # noqa: E402
from exceptions import Exceptions  # noqa: E402
from lifetimes import Lifetimes  # noqa: E402
from memory import Memory  # noqa: E402
from naming import Naming  # noqa: E402
from pointees import Pointees  # noqa: E402
from sections import Sections, choose_sections, own_lines  # noqa: E402
from statement_notes import StatementNotes  # noqa: E402
from stops import Returns, Stops  # noqa: E402
from threads import Threads  # noqa: E402
from variables import Variables  # noqa: E402
from walks import OPTIMISED_BUILD, TraceError  # noqa: E402
from write_stops import WriteStops  # noqa: E402
from writes import Writes  # noqa: E402


class Tracer:
    """The parts of one traced run, each reaching the others through it."""

    def __init__(self, config, classes, missing):
        self.config = config
        # Whether the document is stepped through (pages, the events file, the whys). One
        # that is only noted goes without what only a step shows, the calls and each event's
        # call path, each statement's fields and pointers: the notes are the same, and the
        # run stops a quarter less often.
        self.steps = config.get("steps", True)
        # Whether step pages are made: they alone show each write's fields and each frame's variables.
        self.pages = config.get("pages", False)
        self.missing = missing  # the program's own sources that cannot be found
        self.warnings = []  # what the reader should be told about the run
        self.stops = Stops()
        self.returns = Returns(self.stops)
        self.document = Document(config["output"], config["writes"] + ".input")
        self.sections = Sections(self)
        self.memory = Memory()
        self.naming = Naming(self, classes)
        self.pointees = Pointees(self)
        self.lifetimes = Lifetimes(self)
        self.statements = StatementNotes(self)
        self.writes = Writes(self, config["writes"])
        self.callpath = CallPath(self)
        self.calls = Calls(self)
        self.threads = Threads(self)
        self.variables = Variables(self)
        self.write_stops = WriteStops(self)
        self.exceptions = Exceptions(self)
        self.stops.before_each.append(self.writes.end_write)

    def set_breakpoints(self):
        symtabs = {}
        sals_by_name = {}
        for name in self.sections.names:
            sals = own_lines(name)
            for sal in sals:
                if program.optimised(sal):
                    raise TraceError(f"{sal.symtab.filename} is optimised: {OPTIMISED_BUILD}")
                symtabs[sal.symtab.fullname()] = sal.symtab
            sals_by_name[name] = sals
        self.sections.set_breakpoints(sals_by_name)
        self.statements.section_files = set(symtabs)
        # Statements in every source of the program's own, not only the sections' files.
        for path, symtab in program.own_function_files(self.missing).items():
            symtabs.setdefault(path, symtab)
        for path in sorted(symtabs):
            self.statements.set_breakpoints(path, symtabs[path])
        self.writes.set_breakpoint()
        self.writes.watch_stream_sync()
        self.threads.set_breakpoint()
        self.lifetimes.watch_exceptions()
        if self.pages:
            self.write_stops.set_breakpoint()
            self.exceptions.set_breakpoints()


def run(config):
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
    missing = set()
    tracer = Tracer(config, program.choose_classes(config["classes"], missing), missing)
    # Objects built before main (globals, static members) are traced from the start, and
    # standard output is made unbuffered before the first static initialiser writes.
    tracer.lifetimes.set_breakpoints(tracer.naming.classes)
    initialisers = [gdb.Breakpoint(function=name, internal=True) for name in program.static_initialisers()]
    gdb.Breakpoint("*main", temporary=True, internal=True)
    gdb.execute("run", to_string=True)
    if initialisers and tracer.stops.failure is None and gdb.selected_inferior().pid != 0:
        at_initialiser = gdb.newest_frame().name() != "main"
        for each in initialisers:
            each.delete()
        if at_initialiser:
            unbuffer_output()
            gdb.execute("continue", to_string=True)
    if tracer.stops.failure is not None or gdb.selected_inferior().pid == 0:
        return finish(tracer)
    unbuffer_output()
    tracer.sections.names = choose_sections(config["sections"])
    tracer.set_breakpoints()
    tracer.writes.trace_start = tracer.document.offset()
    if "main" in tracer.sections.names:
        tracer.sections.begins(gdb.newest_frame())
    tracer.sections.watch_exit()
    gdb.execute("continue", to_string=True)
    return finish(tracer)


def unbuffer_output():
    """Each write then goes straight to the file (2 is _IONBF); what stdio held is written first."""
    gdb.parse_and_eval("((int (*)(void *, char *, int, unsigned long)) setvbuf)(*(void **) &stdout, 0, 2, 0)")


def finish(tracer):
    """The document, once the program has ended (or a callback failed)."""
    inferior = gdb.selected_inferior()
    if tracer.stops.failure is not None:
        gdb.execute("kill", to_string=True)
        if tracer.stops.refused:
            return {"error": tracer.stops.failure}
        return {"error": "a callback failed while tracing the program", "traceback": tracer.stops.failure}
    tracer.writes.end_write()
    tracer.writes.add_recorded()
    tracer.write_stops.attach(tracer.document.events)
    tracer.document.add_input()
    if inferior.pid != 0:  # stopped by a signal, an assertion's abort for one
        status = {"signal": int(gdb.parse_and_eval("$_siginfo.si_signo"))}
        gdb.execute("kill", to_string=True)
    else:
        status = {"exit_code": int(gdb.parse_and_eval("$_exitcode"))}
    return tracer.document.result(status, sorted(tracer.missing), tracer.warnings)


def trace(config_path):
    with open(config_path, encoding="utf-8") as config_file:
        config = json.load(config_file)
    try:
        result = run(config)
    except TraceError as error:
        result = {"error": str(error)}
    except Exception:  # pylint: disable=broad-except
        result = {"error": "the tracer failed", "traceback": traceback.format_exc()}
    with open(config["events"], "w", encoding="utf-8") as out:
        out.write(json.dumps(result, separators=(",", ":")))  # at once: json.dump writes piece by piece
    if gdb.selected_inferior().pid == 0:
        # The program is gone and the document written: gdb's own exit would only free
        # what the run built (its Python objects, breakpoints, symbols), some 30 ms of a
        # run. A program still there (a failure before it ended) is gdb's to kill.
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(0)  # pylint: disable=protected-access
