"""For the step pages only: a stop at each write within a section, which reads what the
page shows at that write. A function that gets no statement stops (a traced class's
member, a friend of it) may change an object and write it before any other stop: the
fields read at the last statement would lag behind the text. So each write gets `fields`,
every live object's as the write begins, and `variables`, those of each of the program's
own frames then, outermost first, as its `frames` list them.

The write recorder's log still tells the writes; this stop only reads, keyed by the
output's size at it, which is the write's `start`. A stop costs the run some half a
millisecond, so a run stops at its first MOST_STOPS writes only: a loop of thousands of
lines must still fit annotate-serve's time limit. The later writes have neither key, and
a page shows for them what the last statement read."""

MOST_STOPS = 2000

import traceback

import gdb  # pylint: disable=import-error

from stops import is_libc
from walks import TraceError


class WriteStops:
    def __init__(self, tracer):
        self.tracer = tracer
        self.seen = {}  # the output's size at a write -> (fields, [(function, variables)])
        self.breakpoint = None

    def set_breakpoint(self):
        self.breakpoint = breakpoint = ReadingBreakpoint(self)
        in_libc = {location.address for location in breakpoint.locations if is_libc(gdb.solib_name(location.address))}
        if in_libc:
            for location in breakpoint.locations:
                location.enabled = location.address in in_libc

    def reached(self):
        tracer = self.tracer
        document = tracer.document
        if document.section is None or tracer.writes.trace_start is None:
            return  # between sections gdb stops at writes anyway, and notes them there
        frame = gdb.newest_frame()
        if frame.architecture().name() == "i386:x86-64" and int(frame.read_register("rdi")) != 1:
            return  # not to standard output: the write recorder's log, say
        if len(self.seen) >= MOST_STOPS:
            self.breakpoint.enabled = False
            return
        at = document.offset()
        fields = tracer.lifetimes.live_fields() if tracer.lifetimes.live else {}
        self.seen[at] = (fields, self.frames_variables(frame))  # elsewhere, the last stop before the output grows

    def frames_variables(self, frame, innermost_only=False):
        """[(function, its variables)] of the program's own frames from frame outward, as
        `frames` lists them: outermost first; with innermost_only, None for the callers'."""
        tracer = self.tracer
        frames = []
        cache = tracer.stops.cache
        for outer in cache.outward(frame):
            pc = outer.pc() if outer.level() == 0 else outer.pc() - 1
            key = pc + 1
            places = tracer.writes.places
            if key not in places:
                places[key] = tracer.writes.own_place(pc)
            place = places[key]
            if place is None:
                continue
            if innermost_only and frames:
                frames.append((place["function"], None))
            else:
                frames.append((place["function"], tracer.variables.of(outer, cache.frame_key(outer), place["line"])))
            if tracer.callpath.outermost(place["function"]):
                break
        frames.reverse()
        return frames

    def attach(self, events):
        """Each write of a section gets what was read when it began."""
        for event in events:
            if event["kind"] != "write" or event.get("section") is None or event["start"] not in self.seen:
                continue
            fields, frames = self.seen[event["start"]]
            event["fields"] = fields
            with_variables(event, frames)


def with_variables(event, frames):
    """The event's `variables`, where frames_variables found the frames its `frames` list."""
    listed = [frame["function"] for frame in event.get("frames") or []]
    if listed == [function for function, _ in frames]:
        event["variables"] = [variables for _, variables in frames]


class ReadingBreakpoint(gdb.Breakpoint):
    """On the C library's write: reads, and lets the program go on. It runs none of the
    other stops' hooks: the stop at writes between sections ends its write itself."""

    def __init__(self, owner):
        super().__init__("-qualified write", internal=True)
        self.owner = owner

    def stop(self):
        stops = self.owner.tracer.stops
        if stops.failure is not None:
            return True
        try:
            stops.cache.clear()
            self.owner.reached()
        except TraceError as error:
            stops.failure = str(error)
            stops.refused = True
            return True
        except Exception:  # pylint: disable=broad-except  (any failure is the tool's)
            stops.failure = traceback.format_exc()
            return True
        return False
