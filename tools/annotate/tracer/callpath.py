"""The call path of an event (`frames`): the program's own functions running at that
moment, outermost first, from the section's function (or main) to the event's own."""

from walks import display_name, frames_outward, plain_name


class CallPath:
    def __init__(self, tracer):
        self.tracer = tracer

    def outermost(self, function_name):
        """Whether the path stops at this function: main, or a section's function."""
        return function_name == "main" or plain_name(function_name) in self.tracer.sections.names

    def of_frame(self, frame):
        """[{function, file, line}] from gdb's frames, the given one last."""
        document = self.tracer.document
        entries = []
        for outer in frames_outward(frame):
            function = outer.function()
            if function is None:
                continue  # the libraries' code, which has no debug information here
            sal = outer.find_sal()
            if sal.symtab is None or not document.is_own(sal.symtab):
                continue
            entries.append({"function": display_name(function.name), "file": document.source_name(sal.symtab.fullname()),
                            "line": sal.line})
            if self.outermost(function.name):
                break
        entries.reverse()
        return entries

    def of_places(self, places):
        """The same from a recorded write's places (innermost first, None for a library's)."""
        entries = []
        for place in places:
            if place is None:
                continue
            entries.append(dict(place))
            if self.outermost(place["function"]):
                break
        entries.reverse()
        return entries
