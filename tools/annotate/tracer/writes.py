"""The writes to standard output, as write events: those within a section from the log
of native/write_recorder.c, those between sections from a stop at the C library's write
(whose statements are noted then, see note_outside)."""

import bisect
import struct

import gdb  # pylint: disable=import-error

from walks import TraceError, block_at, display_name

# A write record's start: the output's size before and after, and the number of return addresses.
HEADER = struct.Struct("=3Q")
NOWHERE = {"function": None, "file": None, "line": None}


# The most return addresses a record holds (native/write_recorder.c's MOST_FRAMES): a
# header that says more is not one.
MOST_FRAMES = 48
CUT_LOG = ("the write recorder's log ends inside a record ({}): was its file's size or the memory "
           "limited (ulimit -f, ulimit -v)?")


def read_write_log(path):
    """(start, end, return addresses) of each write that native/write_recorder.c logged,
    read a record at a time; a log cut inside a record is the tool's failure."""
    try:
        log = open(path, "rb")  # pylint: disable=consider-using-with  (closed below)
    except FileNotFoundError:
        return  # the program wrote nothing, or ended before its first write
    with log:
        while True:
            header = log.read(HEADER.size)
            if not header:
                return
            if len(header) < HEADER.size:
                raise TraceError(CUT_LOG.format(f"{len(header)} bytes of a {HEADER.size}-byte header"))
            start, end, count = HEADER.unpack(header)
            if count > MOST_FRAMES or end < start:
                raise TraceError(CUT_LOG.format(f"a header that says {count} return addresses"))
            frames = log.read(8 * count)
            if len(frames) < 8 * count:
                raise TraceError(CUT_LOG.format(f"{len(frames)} bytes of {8 * count} of return addresses"))
            yield start, end, struct.unpack(f"={count}Q", frames)


class RunningStatements:
    """The statement noted last at each depth of the call path, as the events go by. A
    write recorded in a caller after a call returned (the callee wrote nothing, and no
    stop marked the return) is made by the caller's statement, not by the callee's
    statement noted last: that statement is noted again, as going on after the call."""

    def __init__(self):
        self.by_depth = []  # statement events, outermost first

    def saw(self, event):
        if event["kind"] == "section":
            self.by_depth = []
        elif event["kind"] == "statement":
            self.by_depth = [s for s in self.by_depth if s["depth"] < event["depth"]] + [event]

    def before_write(self, write):
        """The write, after the statement that goes on to make it, when that is a caller's.
        A write by a function whose statements get no notes (a traced class's member) is
        made by the statement of its caller, or of theirs: write["places"], where the
        program's own code made each call, innermost first."""
        if not self.by_depth:
            return [write]
        held = next(((place, statement) for place in write.get("places") or [write]
                     for statement in reversed(self.by_depth) if self.holds(statement, place)), None)
        if held is None or held[1] is self.by_depth[-1]:
            return [write]
        # A deeper frame that the write's calls pass through still runs (it destroys its
        # locals at its closing brace, or as an exception unwinds it): nothing returned.
        passed = {(place["function"], place["file"]) for place in write.get("places") or [write]}
        deeper = self.by_depth[self.by_depth.index(held[1]) + 1:]
        if any((statement["function"], statement["file"]) in passed for statement in deeper):
            return [write]
        for depth in range(len(self.by_depth) - 2, -1, -1):
            caller = self.by_depth[depth]
            if caller is held[1]:
                resumed = {**caller, "at": write["start"], "continued": True}
                if "fields" in self.by_depth[-1]:
                    resumed["fields"] = self.by_depth[-1]["fields"]  # as they were at the last stop
                resumed.pop("operators", None)
                self.saw(resumed)
                return [resumed, write]
        return [write]

    @staticmethod
    def holds(statement, write):
        return (statement["function"] == write["function"] and statement["file"] == write["file"]
                and write["line"] is not None and statement["line"] <= write["line"] <= statement["last_line"])


class Writes:
    def __init__(self, tracer, log_path):
        self.tracer = tracer
        self.log_path = log_path
        self.breakpoint = None  # on write(2), for the writes between sections
        self.pending = None  # a write to standard output not yet ended
        self.outside_statement = None  # (frame key, statement event) of that write, outside any section
        self.places = {}  # return address -> where the program's own code made that call, or None
        self.trace_start = None  # the offset where the trace began, at main

    def set_breakpoint(self):
        self.breakpoint = self.tracer.stops.library_breakpoint("write", lambda: self.begins(gdb.newest_frame()))

    def watch_stream_sync(self):
        """std::ios_base::sync_with_stdio(false) gives std::cout a buffer of its own, which
        the C library's unbuffering does not reach: the output then comes later than its
        notes say. That is told, not mended."""
        try:
            self.tracer.stops.breakpoint("-qualified std::ios_base::sync_with_stdio", self.stream_sync)
        except gdb.error:
            pass  # a program without the C++ library's streams

    def stream_sync(self):
        frame = gdb.newest_frame()
        if frame.architecture().name() == "i386:x86-64" and int(frame.read_register("rdi")) & 0xFF:
            return  # sync_with_stdio(true): what the streams do anyway
        warning = ("the program calls std::ios_base::sync_with_stdio(false), so std::cout holds its output "
                   "until it is flushed: the notes may come before the output they belong to")
        if warning not in self.tracer.warnings:
            self.tracer.warnings.append(warning)

    def stop_at_writes(self, stopped):
        if self.breakpoint is not None:
            self.breakpoint.enabled = stopped

    def begins(self, frame):
        """libc's write was called: the bytes it adds to the output file are its."""
        document = self.tracer.document
        for outer in self.tracer.stops.cache.outward(frame):
            function = outer.function()
            if function is None:
                continue  # the C library's and the C++ library's frames have no debug information
            sal = outer.find_sal()
            if sal.symtab is not None and document.is_own(sal.symtab):
                where = {
                    "function": display_name(function.name),
                    "file": document.source_name(sal.symtab.fullname()),
                    "line": sal.line,
                }
                break
        else:
            where = dict(NOWHERE)
            outer = None
        if outer is not None and document.section is None and not self.tracer.sections.main_returned:
            self.note_outside(outer, sal)
        self.pending = {"kind": "write", "start": document.offset(), **where,
                        "frames": self.tracer.callpath.of_frame(outer) if outer is not None else []}

    def note_outside(self, frame, sal):
        """A write outside any section (main's last line, say): its statement gets a note
        too, once the write is known to have gone to standard output."""
        notes = self.tracer.statements
        path = sal.symtab.fullname()
        function_line = notes.function_line(frame.function())
        notes.source(path).add_function(function_line)
        key = self.tracer.stops.cache.frame_key(frame)
        found = notes.sources[path].statement(sal.line, function_line)
        if notes.last_statement != (key, found[0], found[4]):
            self.outside_statement = (key, notes.event(frame, key, path, sal.line, False))
            notes.last_statement = None

    def end_write(self):
        """Called before every other event: a write that added bytes is an event."""
        pending, self.pending = self.pending, None
        outside, self.outside_statement = self.outside_statement, None
        if pending is not None:
            document = self.tracer.document
            at = document.offset()
            if at > pending["start"]:  # not a write to standard error
                if outside is not None:
                    event = outside[1]
                    self.tracer.statements.last_statement = (outside[0], event["line"], event["column"] - 1)
                    document.add(outside[1])
                document.add({**pending, "at": at})

    def add_recorded(self):
        """The writes within sections, from the write recorder's log, each put among the
        other events by its offsets: a write that ended at offset N came after every event
        before N and before every event at N or later."""
        changes = self.tracer.sections.changes
        offsets = [offset for offset, _, _ in changes]
        writes = []
        for start, end, frames in read_write_log(self.log_path):
            _, section, stopped = changes[bisect.bisect_right(offsets, start) - 1]
            if start < self.trace_start or stopped:
                continue  # before main, or between sections, where gdb stopped at the write
            places = [self.place(return_address) for return_address in frames]
            where = next((place for place in places if place is not None), NOWHERE)
            writes.append({"kind": "write", "start": start, **where, "at": end, "section": section,
                           "frames": self.tracer.callpath.of_places(places),
                           "places": [place for place in places if place is not None]})
        document = self.tracer.document
        merged, taken = [], 0
        running = RunningStatements()
        for event in document.events:
            while taken < len(writes) and writes[taken]["at"] <= event["at"]:
                merged.extend(running.before_write(writes[taken]))
                taken += 1
            running.saw(event)
            merged.append(event)
        for write in writes[taken:]:
            merged.extend(running.before_write(write))
        for event in merged:
            event.pop("places", None)
        document.events = merged

    def place(self, return_address):
        """Where the program's own code made the call that returns there, found as gdb finds a
        caller's line (from the byte before the return address), or None."""
        if return_address not in self.places:
            self.places[return_address] = self.own_place(return_address - 1)
        return self.places[return_address]

    def own_place(self, pc):
        document = self.tracer.document
        block = block_at(pc)
        if block is None:
            return None  # the C library's and the C++ library's code have no debug information
        sal = gdb.find_pc_line(pc)
        if sal.symtab is None or not document.is_own(sal.symtab):
            return None
        return {"function": display_name(block.function.name), "file": document.source_name(sal.symtab.fullname()),
                "line": sal.line}
