"""The call path of an event (`frames`): the program's own functions running at that
moment, outermost first, from the section's function (or main) to the event's own."""

from walks import plain_name


class CallPath:
    def __init__(self, tracer):
        self.tracer = tracer

    def outermost(self, function_name):
        """Whether the path stops at this function: main, or a section's function."""
        return function_name == "main" or plain_name(function_name) in self.tracer.sections.names

    def of_frame(self, frame):
        """[{function, file, line}] from gdb's frames, the given one last. Where a frame is
        depends on its pc alone (a caller's: the byte before its return address), so each
        pc is looked up once in the run. None in a run that is only noted."""
        if not self.tracer.steps:
            return None
        places = self.tracer.writes.places
        entries = []
        for outer in self.tracer.stops.cache.outward(frame):
            pc = outer.pc() if outer.level() == 0 else outer.pc() - 1
            key = pc + 1  # as the write recorder's return addresses are kept
            if key not in places:
                places[key] = self.tracer.writes.own_place(pc)
            place = places[key]
            if place is None:
                continue  # a library's code, or the program's without lines
            entries.append(dict(place))
            if self.outermost(place["function"]):
                break
        entries.reverse()
        return entries

    def of_places(self, places):
        """The same from a recorded write's places (innermost first, None for a library's)."""
        if not self.tracer.steps:
            return None
        entries = []
        for place in places:
            if place is None:
                continue
            entries.append(dict(place))
            if self.outermost(place["function"]):
                break
        entries.reverse()
        return entries
