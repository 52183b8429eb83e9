"""For the step pages only: a throw and the handler that takes it, as events of their own
(`throw`, with the exception object's type, and `catch`), so that a page shows where the
exception began, which destructors the unwinding ran between the two, and where the
handler begins; each with its frames' variables, as a write has them."""

import gdb  # pylint: disable=import-error

from walks import ANONYMOUS
from write_stops import with_variables


class Exceptions:
    def __init__(self, tracer):
        self.tracer = tracer

    def set_breakpoints(self):
        stops = self.tracer.stops
        for location, callback in (("__cxa_throw", self.thrown), ("__cxa_rethrow", self.rethrown),
                               ("__cxa_begin_catch", self.caught)):
            try:
                stops.breakpoint(location, callback)
            except gdb.error:
                continue  # a program that never throws

    def add(self, event):
        document = self.tracer.document
        if document.section is None:
            return  # a page shows sections only
        frame = gdb.newest_frame()
        event.update(at=document.offset(), frames=self.tracer.callpath.of_frame(frame) or [])
        if event["frames"]:
            with_variables(event, self.tracer.write_stops.frames_variables(frame))
            document.add(event)

    def thrown(self):
        """__cxa_throw(object, type, destructor): the object, and its type from its type_info."""
        frame = gdb.newest_frame()
        event = {"kind": "throw"}
        if frame.architecture().name() == "i386:x86-64":
            address = int(frame.read_register("rdi"))
            name = type_name(int(frame.read_register("rsi")))
            if name is not None:
                event["type"] = name
            uid = next((uid for (start, _), uid in self.tracer.lifetimes.live.items() if start == address), None)
            if uid is not None:
                event["exception"] = uid
        self.add(event)

    def rethrown(self):
        self.add({"kind": "throw", "rethrow": True})

    def caught(self):
        caller = gdb.newest_frame().older()
        place = None if caller is None else self.tracer.writes.own_place(caller.pc() - 1)
        if place is None:
            return  # a handler of the library's own
        key = self.tracer.stops.cache.frame_key(caller)
        self.tracer.variables.entered(caller, key, place["line"], references=False)
        self.add({"kind": "catch"})
        self.tracer.variables.entered(caller, key, place["line"], references=True)


def type_name(type_info):
    """The type a std::type_info names, as C++ writes it: its name() is the type's mangled
    name, which gdb demangles as that of its typeinfo name (_ZTS)."""
    try:
        inferior = gdb.selected_inferior()
        pointer = int.from_bytes(bytes(inferior.read_memory(type_info + 8, 8)), "little")
        mangled = bytes(inferior.read_memory(pointer, 256)).split(b"\0")[0].decode("ascii")
        text = gdb.execute(f"demangle -l c++ -- _ZTS{mangled.lstrip('*')}", to_string=True).strip()
    except (gdb.error, gdb.MemoryError, UnicodeError):
        return None
    prefix = "typeinfo name for "
    return text[len(prefix):].replace(ANONYMOUS, "") if text.startswith(prefix) else None
